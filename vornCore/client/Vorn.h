#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <string>

#include "VornExport.h"
#include "client/IVornBridgeSpecific.h"
#include "client/VornConstants.h"

namespace VornCore {

// The SDK's entry object. The host creates it once at start-up with create(); from then on every
// module reaches it through Vorn::instance().
class VORN_CORE_API Vorn : public std::enable_shared_from_this<Vorn> {
  public:
    // Construction, in this order: stores the identifiers and the host callbacks, selects the
    // environment (and so the log level), becomes Vorn::instance(), binds the core services.
    // A failure is logged at error level and gives nullptr.
    static std::shared_ptr<Vorn> create(const std::string& gameId, const std::string& cli,
                                        std::shared_ptr<IVornBridgeSpecific> bridgeSpecific,
                                        const std::string& env) noexcept;

    // The most recently constructed (or set) entry object. Host form: logs an error and gives
    // nullptr when there is none yet.
    static std::shared_ptr<Vorn> instance() noexcept;
    static void setInstance(std::shared_ptr<Vorn> vorn) noexcept;
    // Core form: fails with "lateinit property instance has not been initialized" when there is
    // none yet. Modules call it inside their own catch handlers; not exported.
    VORN_CORE_HIDDEN static std::shared_ptr<Vorn> requireInstance();
    // Core form that neither logs nor fails: nullptr when there is none yet (for paths that
    // work before the start-up, such as reporting a failure to a host that may not exist).
    VORN_CORE_HIDDEN static std::shared_ptr<Vorn> instanceIfAny() noexcept;

    std::string gameId() const noexcept;
    void setGameId(const std::string& gameId) noexcept;
    std::string cli() const noexcept;
    void setCli(const std::string& cli) noexcept;
    std::shared_ptr<IVornBridgeSpecific> bridgeSpecific() const noexcept;
    void setBridgeSpecific(std::shared_ptr<IVornBridgeSpecific> bridgeSpecific) noexcept;

    // A host object (for example the view controller consent screens present on); absent by
    // default, and nothing in the SDK writes it.
    std::any getContext() const noexcept;
    void setContext(std::any c) noexcept;

    Vorn(const Vorn&) = delete;
    Vorn& operator=(const Vorn&) = delete;

  private:
    Vorn(std::string gameId, std::string cli, std::shared_ptr<IVornBridgeSpecific> bridgeSpecific);

    mutable std::mutex mutex_;
    std::string gameId_;
    std::string cli_;
    std::shared_ptr<IVornBridgeSpecific> bridgeSpecific_;
    std::any context_;
    VornConstants constants_;
};

}  // namespace VornCore
