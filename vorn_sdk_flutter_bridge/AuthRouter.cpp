/*
 * Carries out the Dart sign-in commands: the method name selects the command, the arguments give
 * the login type, and the sign-in facade does the work before the call is answered. Firebase
 * outcomes enter separately through handleFirebaseValidation but share the same type mapping and
 * facade. The facade is built on first use from the callbacks that the constructor made, so
 * creating a router starts no provider.
 */
#include "AuthRouter.h"

#include <iostream>
#include <vector>

#include "ArgumentReader.h"
#include "BridgeState.h"
#include "MethodName.h"
#include "core/user/auth/DefaultAuthProviderFactory.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

namespace {

constexpr const char* kInvalidMethod = "Vorn AuthRouter.handleRoute called with invalid method : ";

// The key names of a map, as a list of texts: the trace line must not show the values, where
// Dart may put tokens.
std::string keyNames(const VornCore::DataMap& map) {
    std::vector<std::string> keys;
    if (map.is_object()) {
        for (const auto& item : map.items()) keys.push_back(item.key());
    }
    return MethodName::piecesText(keys);
}

}  // namespace

// The empty maker makes authManager() fall back to the default provider factory.
AuthRouter::AuthRouter() noexcept : AuthRouter(ProviderFactoryMaker()) {}

AuthRouter::AuthRouter(ProviderFactoryMaker makeProviderFactory) noexcept
    : myFacebookCallback_(std::make_shared<FacebookCallback>()),
      myAppleCallback_(std::make_shared<AppleCallback>()),
      makeProviderFactory_(std::move(makeProviderFactory)) {}

void AuthRouter::handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) noexcept {
    VornCore::guardBoundary(logTag_, "handleRoute", [&] {
        // A caller without a reply function gets one that answers nobody.
        if (!result) result = std::make_shared<VornPlatform::MethodResult>(call.method_name(), nullptr);
        route(call, result);
    });
}

void AuthRouter::route(const VornPlatform::MethodCall& call, const FlutterResult& result) {
    const std::string& method = call.method_name();
    const std::vector<std::string> pieces = MethodName::pieces(method);
    // The size test comes first because the second and third pieces are read by index.
    if (pieces.size() < 3 || pieces[1] != classRoute_) {
        logInvalidMethod(method);
        return;
    }
    const std::string& command = pieces[2];
    const bool login = command == "login";
    // Checked before the arguments are read, so an unknown command answers not-implemented even
    // when its authType is invalid too.
    if (!login && command != "isLoggedIn" && command != "getRefreshToken" && command != "logout") {
        logInvalidMethod(method);
        result->NotImplemented();
        return;
    }

    const ArgumentReader arguments(call);
    // A missing or unusable index becomes -1, which matches no type and ends in the error reply
    // below. A double of 1.0 reads as 1, while 1.5 becomes -1.
    const int32_t index = arguments.int32("authType").value_or(-1);
    const std::optional<VornCore::AuthType> type = getAuthType(index);
    if (!type) {
        result->Error("INVALID_AUTH_TYPE", "Invalid authType index: " + std::to_string(index));
        return;
    }
    if (login) {
        // A missing info, or one that cannot be converted to JSON, becomes an empty object, and
        // the login still goes ahead.
        const VornCore::DataMap info = arguments.jsonMap("info").value_or(VornCore::DataMap::object());
        std::cout << ("AuthRouter: login called with authType: " + type->name() +
                      ", info: " + keyNames(info) + "\n")
                  << std::flush;
        authManager().login(*type, info);
        // Says only that the login call returned; the reply carries no sign-in outcome.
        result->Success();
    } else if (command == "isLoggedIn") {
        const bool loggedIn = authManager().isLoggedIn(*type);
        result->Success(VornPlatform::EncodableValue(loggedIn));
    } else if (command == "getRefreshToken") {
        authManager().getRefreshToken(*type);
        result->Success();
    } else {
        authManager().logout(*type);
        result->Success();
    }
}

std::optional<VornCore::AuthType> AuthRouter::getAuthType(int64_t authTypeIndex) const noexcept {
    if (authTypeIndex == VornCore::AuthType::Facebook) return VornCore::AuthType::facebook();
    if (authTypeIndex == VornCore::AuthType::Apple) return VornCore::AuthType::apple();
    // The guard covers building and writing the log text, so a failure there still leaves the
    // caller with the empty result.
    VornCore::guardBoundary(logTag_, "getAuthType", [&] {
        BridgeState::logger().error(logTag_, "Invalid authType index: " + std::to_string(authTypeIndex));
    });
    return std::nullopt;
}

void AuthRouter::handleFirebaseValidation(int64_t loginType, const VornCore::DataMap& data) noexcept {
    VornCore::guardBoundary(logTag_, "handleFirebaseValidation", [&] {
        // A rejected type leaves two log lines: for 5, getAuthType reports the authType index and
        // the line below reports the loginType index.
        const std::optional<VornCore::AuthType> type = getAuthType(loginType);
        if (!type) {
            BridgeState::logger().error(logTag_, "Invalid loginType index: " + std::to_string(loginType));
            return;
        }
        authManager().handleFirebaseValidation(*type, data);
    });
}

void AuthRouter::logInvalidMethod(const std::string& method) const noexcept {
    VornCore::guardBoundary(logTag_, "handleRoute",
                            [&] { BridgeState::logger().error(logTag_, kInvalidMethod + method); });
}

VornCore::AuthManagerPlugin& AuthRouter::authManager() {
    // Threads that arrive during the first build wait here, then all use the same facade.
    std::call_once(facadeOnce_, [this] {
        auto callbackMap = std::make_unique<VornCore::AuthManager::CallbackMap>();
        callbackMap->emplace(VornCore::AuthType::Facebook,
                             VornCore::AuthCallbacks::Facebook{myFacebookCallback_});
        callbackMap->emplace(VornCore::AuthType::Apple, VornCore::AuthCallbacks::Apple{myAppleCallback_});
        std::shared_ptr<VornCore::AuthProviderFactory> factory =
            makeProviderFactory_ ? makeProviderFactory_()
                                 : std::make_shared<VornCore::DefaultAuthProviderFactory>();
        // Built first and published last: a maker that fails leaves the router as it was, and the
        // next call tries again.
        auto facade = std::make_unique<VornCore::AuthManagerPlugin>(*callbackMap, std::move(factory));
        // Moving the owning pointer leaves the map at its heap address, so a reference to it taken
        // during construction stays valid.
        callbackMap_ = std::move(callbackMap);
        authManager_ = std::move(facade);
    });
    return *authManager_;
}

}  // namespace VornFlutterBridge
