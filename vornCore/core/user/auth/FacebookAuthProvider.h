#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "VornExport.h"
#include "client/IFacebookCallbacks.h"
#include "core/user/auth/AuthProvider.h"
#include "core/user/auth/AuthUserData.h"
#include "core/user/auth/FacebookLoginManager.h"

namespace VornCore {

// Facebook login as the sign-in manager's provider: forwards to its FacebookLoginManager, made by
// setCallbacks, and is the entry of the host provider layer's results (processFacebookUserData).
// Until setCallbacks has run every operation only logs that it cannot proceed. No operation lets
// a failure out.
class VORN_CORE_API FacebookAuthProvider : public AuthProvider {
  public:
    static constexpr const char* TAG = "vorn.userAuth.facebook.authProvider";

    FacebookAuthProvider() noexcept = default;

    // A new login manager with `callbacks` (null: results reach nobody); called once by the
    // factory, before the provider is shared.
    void setCallbacks(std::shared_ptr<IFacebookCallbacks> callbacks) noexcept;

    void getRefreshToken() noexcept override;
    // The permissions text under "p" (comma-separated; the empty text is accepted).
    void login(const std::optional<DataMap>& loginInfo) noexcept override;
    void logout() noexcept override;
    bool isLoggedIn() noexcept override;

    // The host's result: `actionType` "login" or "logout".
    void processFacebookUserData(const std::string& actionType, const AuthUserData& userData) noexcept;

    std::shared_ptr<FacebookLoginManager> providerLoginManager() const noexcept {
        return providerLoginManager_;
    }
    bool initialized() const noexcept { return initialized_.load(); }

  private:
    std::shared_ptr<FacebookLoginManager> providerLoginManager_;
    std::atomic<bool> initialized_{false};
};

}  // namespace VornCore
