/*
 * Routes each sign-in operation to the provider of the requested kind. The constructor fills
 * providers_ from the callback map, and later calls only look the table up. Most operations go
 * through forward, which joins lookup, call and failure handling in one place, while
 * getRefreshToken uses the boundary guard instead.
 */
#include "core/user/auth/AuthManager.h"

#include <string>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/logger/ModuleLogger.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{AuthManager::TAG};

// Runs `call` with the kind's provider; a failure gives the line prefix + kind + " Exception :- "
// + message, the host report and `neutral`.
template <class R, class F>
R forward(const AuthManager& manager, AuthType loginType, const char* prefix, R neutral, F&& call) noexcept {
    // The callers are noexcept, so an exception leaving here would end the process. The lookup
    // hands out a shared_ptr copy, which keeps the provider alive until the call returns.
    try {
        const auto provider = manager.provider(loginType);
        if (!provider) return neutral;
        return call(*provider);
    } catch (...) {
        // For a failed Apple login the line reads "login :- ERROR: Exception during authentication
        // with loginType :-  Apple Exception :- " and then the message.
        kLog.messageFailure(std::string(prefix) + loginType.name() + " Exception :- ",
                            std::current_exception());
        return neutral;
    }
}

}  // namespace

AuthManager::AuthManager(CallbackMap callbackMap,
                         std::shared_ptr<AuthProviderFactory> providerFactory) noexcept
    : callbackMap_(std::move(callbackMap)) {
    // The reservation allocates and may throw, so it too runs under the guard in this noexcept
    // constructor.
    guardReporting(TAG, "AuthManager :- ERROR: Exception creating providers - ",
                   [&] { providers_.reserve(8); });
    if (!providerFactory) {
        kLog.error("AuthManager :- ERROR: No provider factory, no sign-in provider made");
        return;
    }
    for (const AuthType type : AuthType::entries()) {
        const auto entry = callbackMap_.find(type);
        if (entry == callbackMap_.end()) continue;
        // Each kind has its own guard, so that a factory failure for Facebook does not keep Apple
        // from being tried.
        guardReporting(
            TAG, "AuthManager :- ERROR: Exception creating provider for loginType :-  " + type.name() + " - ",
            [&] {
                auto provider = providerFactory->create(type, entry->second);
                // A null from the factory is not stored, so an entry in the table is never null
                // and a missing one means no provider.
                if (provider) providers_[type] = std::move(provider);
            });
    }
}

std::shared_ptr<AuthProvider> AuthManager::provider(AuthType loginType) const noexcept {
    const auto it = providers_.find(loginType);
    return it == providers_.end() ? nullptr : it->second;
}

void AuthManager::login(AuthType loginType, const std::optional<DataMap>& loginInfo) noexcept {
    forward(*this, loginType, "login :- ERROR: Exception during authentication with loginType :-  ", 0,
            [&](AuthProvider& p) {
                // The lambda returns 0 only because forward needs a value type for R; login drops
                // the result.
                p.login(loginInfo);
                return 0;
            });
}

void AuthManager::logout(AuthType loginType) noexcept {
    forward(*this, loginType, "logout :- ERROR: Exception during logout with loginType :-  ", 0,
            [](AuthProvider& p) {
                p.logout();
                return 0;
            });
}

bool AuthManager::isLoggedIn(AuthType loginType) noexcept {
    return forward(*this, loginType,
                   "isLoggedIn :- ERROR: Exception checking authentication status with loginType :-  ", false,
                   [](AuthProvider& p) { return p.isLoggedIn(); });
}

void AuthManager::getRefreshToken(AuthType loginType) noexcept {
    // The providers' getRefreshToken does not fail; the boundary guard only keeps anything
    // unforeseen inside the library.
    guardBoundary(TAG, "getRefreshToken", [&] {
        if (const auto p = provider(loginType)) p->getRefreshToken();
    });
}

void AuthManager::handleFirebaseValidation(AuthType loginType, const DataMap& firebaseResult) noexcept {
    forward(*this, loginType,
            "handleFirebaseValidation :- ERROR: Exception handling Firebase validation with loginType :-  ",
            0, [&](AuthProvider& p) {
                p.handleFirebaseValidation(firebaseResult);
                return 0;
            });
}

}  // namespace VornCore
