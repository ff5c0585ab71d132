#pragma once

#include <map>
#include <optional>
#include <string>

#include "BridgeExport.h"
#include "foundation/PlatformError.h"

namespace VornFlutterBridge {

// What the embedding application supplies to the SDK: its build number, the player's ids, its
// analytics and counter sinks, and the Firebase step of an Apple sign-in. The start-up keeps the
// object for the life of the process. The SDK calls it on whatever thread its work runs (the
// main thread or one of its workers), so an implementation must accept calls from any thread and
// must return normally.
class VORN_BRIDGE_API IVornGameSpecific {
  public:
    virtual ~IVornGameSpecific();

    // Field "b" of every counter event the bridge tracks, and the core's build number.
    virtual std::string getBuildNumber() = 0;
    // The maker's id of the player: field "qvId" of immediate counter events.
    virtual std::string getQvId() = 0;
    // The tracking rid: field "rid" of counter events, and "refId" of immediate ones.
    virtual std::string getRidForTracking() = 0;
    // The core's analytics events, unchanged (absent parameters stay absent).
    virtual void analyticsLogEvent(const std::string& name,
                                   const std::optional<std::map<std::string, std::string>>& params) = 0;
    // Every failure the core reports, always as a platform error object.
    virtual void analyticsLogException(const VornPlatform::PlatformError& e) = 0;
    // The game short name the core uses in configuration-server paths.
    virtual std::string getFlutterGameShortName() = 0;
    // Counter events while the tracking module is off, and the start-up's
    // "native_bridge_isInitDone" event.
    virtual void trackCounter(const std::string& k, const std::string& p, const std::string& c,
                              const std::string& o, const std::string& f, const std::string& g,
                              const std::string& s, const std::string& co, const std::string& oppId) = 0;
    // Sign in to Firebase with Apple's identity token and the raw nonce; the application reports
    // the outcome through AuthProxy::handleFirebaseValidation.
    virtual void appleFirebaseAuthentication(const std::string& idToken, const std::string& rawNonce) = 0;
};

}  // namespace VornFlutterBridge
