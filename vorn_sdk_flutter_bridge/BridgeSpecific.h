#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>

#include "client/IVornBridgeSpecific.h"

namespace VornFlutterBridge {

// The plug-in's answer to the core's game-specific callbacks. Most operations forward to the
// embedding application's object (BridgeState::gameSpecific(), read at every call; without one a
// forward does nothing and a text answer is ""). Two are answered here: a small key/value store
// in files "<Documents>/vorn/<key>.json" (with the user-defaults store read, never written, as
// the fallback of a load), and counter events, which become tracking entries while the tracking
// module is on and go to the application while it is off.
//
// Keys are file names: an empty key, or one holding "/", "\\", ".." or a NUL character, is
// refused with an error line (a store writes nothing; a load answers from the user-defaults
// store or ""). A store replaces the file whole through a temporary file and a rename, so a
// reader or a crash never meets half a file; the next store of the key, and the start-up,
// remove a temporary that a killed store left. Every operation runs on its caller's thread and
// may be called from any thread; none throws.
class BridgeSpecific : public VornCore::IVornBridgeSpecific {
  public:
    static constexpr const char* LOG_TAG = "vorn.BridgeSpecific";
    // The error domain and code of a core failure handed to the application.
    static constexpr const char* CORE_ERROR_DOMAIN = "co.quorvale.vorn_sdk_core";
    static constexpr int64_t CORE_ERROR_CODE = -999;

    explicit BridgeSpecific(std::string gameId) noexcept;

    const std::string& gameId() const noexcept { return gameId_; }
    const char* logTag() const noexcept { return LOG_TAG; }

    void analyticsLogEvent(const std::string& name,
                           const std::optional<std::map<std::string, std::string>>& params) noexcept override;
    // A platform error object reaches the application unchanged; any other failure as one with
    // CORE_ERROR_DOMAIN, CORE_ERROR_CODE and the description "Optional(<failure text>)", and an
    // absent one with the description "nil".
    void analyticsLogException(std::exception_ptr e) noexcept override;
    void appleFirebaseAuthentication(const std::string& idToken,
                                     const std::string& rawNonce) noexcept override;
    std::string getBuildNumber() noexcept override;
    // The Documents directory ("" when the platform names none); nothing in the SDK asks for it.
    std::string getFlutterDocumentDirPath() noexcept override;
    std::string getFlutterGameShortName() noexcept override;
    std::string loadFromLocalStorage(const std::string& key) noexcept override;
    void setToLocalStorage(const std::string& key, const std::string& data) noexcept override;
    void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                      const std::string& f, const std::string& g, const std::string& s, const std::string& co,
                      const std::string& oppId) noexcept override;

    // Removes the temporaries that interrupted stores left in the storage directory; once at
    // start-up.
    static void removeStaleTemporaries() noexcept;

    // Whether `key` names a file of its own inside the storage directory.
    static bool isStorageKey(const std::string& key) noexcept;

  private:
    std::string gameId_;
};

}  // namespace VornFlutterBridge
