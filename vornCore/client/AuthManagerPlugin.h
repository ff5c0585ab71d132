#pragma once

#include <any>
#include <memory>
#include <optional>

#include "VornExport.h"
#include "core/user/auth/AuthManager.h"

namespace VornCore {

// The host's door to sign-in. Each operation runs on the caller's thread and forwards to the
// sign-in manager built at construction; results reach the game through the sinks of the
// callback map, never through these return values. No failure leaves an operation.
class VORN_CORE_API AuthManagerPlugin {
  public:
    // Builds the manager: one provider for each kind in `callbackMap`, registered in
    // ProviderRegistry (replacing those of an earlier facade).
    AuthManagerPlugin(AuthManager::CallbackMap callbackMap,
                      std::shared_ptr<AuthProviderFactory> providerFactory) noexcept;

    // For Facebook, `info` holds the permissions text under "p"; Apple ignores it.
    void login(AuthType loginType, const std::optional<DataMap>& info) noexcept;
    void logout(AuthType loginType) noexcept;
    bool isLoggedIn(AuthType loginType) noexcept;
    void getRefreshToken(AuthType loginType) noexcept;
    // The embedding app's Firebase outcome of an Apple sign-in: {"success": "true" or other,
    // "idToken": …, "rawNonce": …}.
    void handleFirebaseValidation(AuthType loginType, const DataMap& data) noexcept;
    // None on this platform.
    std::any getCallbackManager() noexcept;

    AuthManager& authManager() noexcept { return authManager_; }

  private:
    AuthManager authManager_;
};

}  // namespace VornCore
