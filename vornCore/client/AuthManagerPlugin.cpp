/*
 * Hands each sign-in operation unchanged to the AuthManager built by the constructor, and takes
 * the callback manager from a shared provider instead.
 */
#include "client/AuthManagerPlugin.h"

#include "core/user/auth/FacebookCallbackProvider.h"

namespace VornCore {

// Nothing is caught here or in the forwards below: noexcept turns an exception that leaves the
// manager into the end of the process, so the manager has to handle its own failures.
AuthManagerPlugin::AuthManagerPlugin(AuthManager::CallbackMap callbackMap,
                                     std::shared_ptr<AuthProviderFactory> providerFactory) noexcept
    : authManager_(std::move(callbackMap), std::move(providerFactory)) {}

void AuthManagerPlugin::login(AuthType loginType, const std::optional<DataMap>& info) noexcept {
    authManager_.login(loginType, info);
}

void AuthManagerPlugin::logout(AuthType loginType) noexcept {
    authManager_.logout(loginType);
}

bool AuthManagerPlugin::isLoggedIn(AuthType loginType) noexcept {
    return authManager_.isLoggedIn(loginType);
}

void AuthManagerPlugin::getRefreshToken(AuthType loginType) noexcept {
    authManager_.getRefreshToken(loginType);
}

void AuthManagerPlugin::handleFirebaseValidation(AuthType loginType, const DataMap& data) noexcept {
    authManager_.handleFirebaseValidation(loginType, data);
}

std::any AuthManagerPlugin::getCallbackManager() noexcept {
    return FacebookCallbackProvider::shared().getCallbackManager();
}

}  // namespace VornCore
