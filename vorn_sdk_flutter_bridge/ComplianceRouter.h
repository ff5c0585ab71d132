#pragma once

#include <string>

#include "BaseRouter.h"
#include "ComplianceBridge.h"
#include "IRouteHandler.h"

namespace VornFlutterBridge {

// The consent commands "ComplianceBridge.<command>": "initialise" (the texts "sI" and "rI"),
// "initialiseCMP", "showCMPFirstLayer", "showCMPSecondLayer", "getTCStringInCallback" and
// "showCMPIfNeeded", each handed to ComplianceBridge and never answered (their results come as
// events); a name without a command, or an unknown command, is answered nil. Served from the
// plug-in's registration on, before the start-up; the plug-in makes one, through the factory
// this class installs in BridgeState.
class ComplianceRouter : public BaseRouter, public IRouteHandler {
  public:
    static constexpr const char* CLASS_ROUTE = "ComplianceBridge";
    static constexpr const char* LOG_TAG = "vorn.ComplianceBridge";

    const std::string& classRoute() const noexcept { return classRoute_; }
    const std::string& logTag() const noexcept { return logTag_; }
    // The consent API object made with the router; it carries nothing of its own.
    const ComplianceBridge& compliance() const noexcept { return compliance_; }

    void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) noexcept override;

    // An "initialise" command: ComplianceBridge::initialise with the texts "sI" and "rI" (empty
    // ones as they are); with either missing or not a text, nothing happens.
    void initialize(const VornPlatform::MethodCall& call) noexcept;

  private:
    const std::string classRoute_ = CLASS_ROUTE;
    const std::string logTag_ = LOG_TAG;
    ComplianceBridge compliance_;  // the routes use only its class-level operations
};

}  // namespace VornFlutterBridge
