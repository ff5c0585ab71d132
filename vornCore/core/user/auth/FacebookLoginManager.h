#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "VornExport.h"
#include "client/IFacebookCallbacks.h"
#include "core/user/auth/AuthUserData.h"

namespace VornCore {

// The work of Facebook login behind FacebookAuthProvider: starts the host's login and logout,
// asks the host's login state and sends the host's results to the sink, synchronously on the
// thread that delivered them. login, logout and isLoggedIn are main thread only. No operation lets
// a failure out.
class VORN_CORE_API FacebookLoginManager {
  public:
    static constexpr const char* TAG = "vorn.userAuth.facebook.loginManager";
    static constexpr const char* LOGIN = "login";
    static constexpr const char* LOGOUT = "logout";

    explicit FacebookLoginManager(std::shared_ptr<IFacebookCallbacks> callbacks) noexcept;

    // `permissions` comma-separated, passed on unchanged.
    void login(const std::string& permissions) noexcept;
    void logout() noexcept;
    // Whether the host reports a valid login; false when asking fails.
    bool isLoggedIn() noexcept;
    // LOGIN: postSignInCallback with toJsonObject of the record; LOGOUT: postSignOutCallback
    // with {}; any other type is logged.
    void postActionCallback(const std::string& actionType, const AuthUserData& callbackData) noexcept;
    // The record's JSON, or only "type" and "success" for a failed login (success -1).
    static nlohmann::ordered_json toJsonObject(const AuthUserData& user);

  private:
    const std::shared_ptr<IFacebookCallbacks> callbacks_;
};

}  // namespace VornCore
