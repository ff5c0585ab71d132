#pragma once

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "VornExport.h"
#include "core/user/auth/AuthCallbacks.h"
#include "core/user/auth/AuthProvider.h"
#include "core/user/auth/AuthProviderFactory.h"
#include "core/user/auth/AuthType.h"

namespace VornCore {

// The sign-in manager: one provider per sign-in kind that has a sink in the callback map, made
// by the factory at construction and never changed afterwards. Every operation forwards to the
// provider of the requested kind on the caller's thread; a kind without a provider does nothing
// (isLoggedIn answers false). A failure of the provider is logged under TAG, handed to the host's
// exception sink and ends as a normal return (false for isLoggedIn).
class VORN_CORE_API AuthManager {
  public:
    static constexpr const char* TAG = "vorn.userAuth.authManager";

    using CallbackMap = std::map<AuthType, AuthCallbacks>;

    // For each kind in ordinal order with an entry in `callbackMap`, asks `providerFactory` for
    // its provider. A factory that fails for a kind is logged and reported, and that kind has no
    // provider; a null factory makes none.
    AuthManager(CallbackMap callbackMap, std::shared_ptr<AuthProviderFactory> providerFactory) noexcept;

    void login(AuthType loginType, const std::optional<DataMap>& loginInfo) noexcept;
    void logout(AuthType loginType) noexcept;
    bool isLoggedIn(AuthType loginType) noexcept;
    void getRefreshToken(AuthType loginType) noexcept;
    void handleFirebaseValidation(AuthType loginType, const DataMap& firebaseResult) noexcept;

    // The provider of a kind, null when it has none.
    std::shared_ptr<AuthProvider> provider(AuthType loginType) const noexcept;

  private:
    const CallbackMap callbackMap_;
    std::unordered_map<AuthType, std::shared_ptr<AuthProvider>> providers_;
};

}  // namespace VornCore
