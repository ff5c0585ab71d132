#include "BaseRouter.h"

#include "ArgumentReader.h"
#include "BridgeState.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

void BaseRouter::logInvalidMethodError(const std::string& method) const noexcept {
    VornCore::guardBoundary(TAG, "logInvalidMethodError", [&] {
        BridgeState::logger().debug(tag_, "called with invalid method : " + method);
    });
}

void BaseRouter::logInvalidMethodError(const std::string& method,
                                       const FlutterResult& result) const noexcept {
    logInvalidMethodError(method);
    VornCore::guardBoundary(TAG, "logInvalidMethodError", [&] {
        if (result) result->Success();
    });
}

void BaseRouter::logInvalidArguments(const std::string& method,
                                     const VornPlatform::EncodableValue* arguments) const noexcept {
    (void)method;
    VornCore::guardBoundary(TAG, "logInvalidArguments", [&] {
        BridgeState::logger().debug(
            tag_, std::string("called with invalid argument: ") + ArgumentReader::typeName(arguments));
    });
}

void BaseRouter::logInvalidArguments(const std::string& method, const VornPlatform::EncodableValue* arguments,
                                     const FlutterResult& result) const noexcept {
    logInvalidArguments(method, arguments);
    VornCore::guardBoundary(TAG, "logInvalidArguments", [&] {
        if (result) result->Success();
    });
}

}  // namespace VornFlutterBridge
