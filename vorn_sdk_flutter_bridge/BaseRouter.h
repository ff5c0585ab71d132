#pragma once

#include <string>

#include "IRouteHandler.h"
#include "flutter/EncodableValue.h"

namespace VornFlutterBridge {

// The base of the consent, vitals, tracking, experiment and runtime routers: the two logging
// operations every router uses for a name or arguments it cannot serve. Both log under TAG
// whatever the subclass, at debug level, through the bridge's logger.
class BaseRouter {
  public:
    static constexpr const char* TAG = "vorn.BaseRouter";

    BaseRouter() = default;
    virtual ~BaseRouter() = default;

    const std::string& tag() const noexcept { return tag_; }

    // "called with invalid method : " + method; no reply (for the routes that answer nothing).
    virtual void logInvalidMethodError(const std::string& method) const noexcept;
    // The same line, then the reply nil.
    virtual void logInvalidMethodError(const std::string& method, const FlutterResult& result) const noexcept;
    // "called with invalid argument: " + the native type name of `arguments`, or "nil" when
    // there are none; the method name is not part of the line. No reply.
    virtual void logInvalidArguments(const std::string& method,
                                     const VornPlatform::EncodableValue* arguments) const noexcept;
    // The same line, then the reply nil.
    virtual void logInvalidArguments(const std::string& method, const VornPlatform::EncodableValue* arguments,
                                     const FlutterResult& result) const noexcept;

  private:
    std::string tag_ = TAG;
};

}  // namespace VornFlutterBridge
