#include "core/providers/HostFacebookProvider.h"

#include <utility>

namespace VornCore {

HostFacebookProvider::HostFacebookProvider(LoginFunction loginFunction, LogoutFunction logoutFunction,
                                           IsLoggedInFunction isLoggedInFunction)
    : loginFunction_(std::move(loginFunction)),
      logoutFunction_(std::move(logoutFunction)),
      isLoggedInFunction_(std::move(isLoggedInFunction)) {}

void HostFacebookProvider::login(const std::string& permissions) {
    if (!loginFunction_) return fallback_.login(permissions);
    loginFunction_(permissions);
}

void HostFacebookProvider::logout() {
    if (!logoutFunction_) return fallback_.logout();
    logoutFunction_();
}

bool HostFacebookProvider::isLoggedIn() {
    if (!isLoggedInFunction_) return fallback_.isLoggedIn();
    return isLoggedInFunction_();
}

}  // namespace VornCore
