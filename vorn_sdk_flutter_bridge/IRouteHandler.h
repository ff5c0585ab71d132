#pragma once

#include <memory>

#include "BridgeExport.h"
#include "flutter/MethodCall.h"
#include "flutter/MethodResult.h"

namespace VornFlutterBridge {

// The reply function of one Dart call: answer it at most once, now or later (a route may keep
// it for a later turn of the main queue), or never.
using FlutterResult = std::shared_ptr<VornPlatform::MethodResult>;

// What the plug-in's dispatch hands a routed Dart call to: the consent, vitals and users
// routers each implement it. A router receives the full method name, prefix included, and
// answers through `result` as its route says. It must not throw.
class VORN_BRIDGE_API IRouteHandler {
  public:
    virtual ~IRouteHandler();
    virtual void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) = 0;
};

}  // namespace VornFlutterBridge
