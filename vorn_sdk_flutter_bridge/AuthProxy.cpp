/*
 * Prints the configured switches at construction, then checks the stored login-methods record
 * before handing a Firebase outcome to the sign-in router, which it looks up through the bridge
 * state. The record is loaded again for each outcome, so a replaced record or a flipped switch
 * takes effect on the next one.
 */
#include "AuthProxy.h"

#include <iostream>
#include <string>

#include "AuthRouter.h"
#include "BridgeState.h"
#include "ModuleSwitches.h"
#include "UsersRouter.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

namespace {
constexpr const char* kTag = "vorn.AuthProxy";
}  // namespace

AuthProxy::AuthProxy(bool isEnabled, std::shared_ptr<AuthLoginMethodsConfig> loginMethodsConfig) noexcept
    : isModuleEnable_(isEnabled) {
    VornCore::guardBoundary(kTag, "AuthProxy", [&] {
        // Replaced before the line below reads its switches.
        if (!loginMethodsConfig) loginMethodsConfig = std::make_shared<AuthLoginMethodsConfig>(false, false);
        std::cout << (std::string("VornSDK AuthProxy init: isEnabled=") + ModuleSwitches::text(isEnabled) +
                      ", facebook=" + ModuleSwitches::text(loginMethodsConfig->facebook()) +
                      ", apple=" + ModuleSwitches::text(loginMethodsConfig->apple()) + "\n")
                  << std::flush;
        loginMethods_.store(std::move(loginMethodsConfig));
    });
}

void AuthProxy::setLoginMethodsConfig(std::shared_ptr<AuthLoginMethodsConfig> value) noexcept {
    loginMethods_.store(std::move(value));
}

void AuthProxy::handleFirebaseValidation(int64_t loginType, const DataMap& data) noexcept {
    VornCore::guardBoundary(kTag, "handleFirebaseValidation", [&] {
        // One load serves both tests, so a concurrent setter cannot swap the record between the
        // null check and the read of its switch.
        auto methods = loginMethods_.load();
        if (!methods || !methods->apple()) {
            std::cout << "VornSDKAppleLogin AuthProxy.handleFirebaseValidation: Auth Module is not enabled\n"
                      << std::flush;
            return;
        }
        // Without a users router or its sign-in router, the outcome is dropped with no output.
        auto users = BridgeState::usersRouterAs<UsersRouter>();
        if (auto router = users ? users->authRouter() : nullptr)
            router->handleFirebaseValidation(loginType, data);
    });
}

}  // namespace VornFlutterBridge
