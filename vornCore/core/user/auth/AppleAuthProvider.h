#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "VornExport.h"
#include "client/IAppleCallbacks.h"
#include "core/user/auth/AppleLoginManager.h"
#include "core/user/auth/AppleUserData.h"
#include "core/user/auth/AuthProvider.h"

namespace VornCore {

// Sign in with Apple as the sign-in manager's provider: forwards to its AppleLoginManager, made
// by setCallbacks, and is the entry of the host provider layer's result (processAppleUserData).
// Until setCallbacks has run every operation only logs that it cannot proceed. Apple's login
// state is never known here: isLoggedIn answers false. No operation lets a failure out.
class VORN_CORE_API AppleAuthProvider : public AuthProvider {
  public:
    static constexpr const char* TAG = "vorn.userAuth.apple.authProvider";

    AppleAuthProvider() noexcept = default;

    // A new login manager with `callbacks` (null: results reach nobody); called once by the
    // factory, before the provider is shared.
    void setCallbacks(std::shared_ptr<IAppleCallbacks> callbacks) noexcept;

    void getRefreshToken() noexcept override {}
    void handleFirebaseValidation(const DataMap& firebaseResult) noexcept override;
    bool isLoggedIn() noexcept override { return false; }
    // `loginInfo` is not consulted.
    void login(const std::optional<DataMap>& loginInfo) noexcept override;
    void logout() noexcept override;

    // The host's result; `actionType` "login" is the only one handled.
    void processAppleUserData(const std::string& actionType, const AppleUserData& userData) noexcept;

    std::shared_ptr<AppleLoginManager> providerLoginManager() const noexcept { return providerLoginManager_; }
    bool initialized() const noexcept { return initialized_.load(); }

  private:
    std::shared_ptr<AppleLoginManager> providerLoginManager_;
    std::atomic<bool> initialized_{false};
};

}  // namespace VornCore
