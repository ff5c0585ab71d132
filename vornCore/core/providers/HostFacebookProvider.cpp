/*
 * Passes Facebook login, logout and the login query to the host's function values. Each operation
 * builds a lambda for the fallback's answer, uses it at once when its function value is empty, and
 * otherwise hands it to callHostFunction for the case that the host throws.
 */
#include "core/providers/HostFacebookProvider.h"

#include <utility>

#include "core/providers/HostFunctionGuard.h"

namespace VornCore {

HostFacebookProvider::HostFacebookProvider(LoginFunction loginFunction, LogoutFunction logoutFunction,
                                           IsLoggedInFunction isLoggedInFunction)
    : loginFunction_(std::move(loginFunction)),
      logoutFunction_(std::move(logoutFunction)),
      isLoggedInFunction_(std::move(isLoggedInFunction)) {}

void HostFacebookProvider::login(const std::string& permissions) {
    auto fallback = [&] { fallback_.login(permissions); };
    // Testing first keeps an unset function value from being logged as a failure, since calling an
    // empty std::function throws.
    if (!loginFunction_) return fallback();
    callHostFunction(
        "FacebookProvider.login", "loginFunction", [&] { loginFunction_(permissions); }, fallback);
}

void HostFacebookProvider::logout() {
    auto fallback = [&] { fallback_.logout(); };
    if (!logoutFunction_) return fallback();
    callHostFunction(
        "FacebookProvider.logout", "logoutFunction", [&] { logoutFunction_(); }, fallback);
}

bool HostFacebookProvider::isLoggedIn() {
    auto fallback = [&] { return fallback_.isLoggedIn(); };
    if (!isLoggedInFunction_) return fallback();
    // A host function that throws therefore reads as not logged in.
    return callHostFunction(
        "FacebookProvider.isLoggedIn", "isLoggedInFunction", [&] { return isLoggedInFunction_(); }, fallback);
}

}  // namespace VornCore
