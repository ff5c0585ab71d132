#pragma once

#include "VornExport.h"
#include "core/user/auth/AuthProviderFactory.h"

namespace VornCore {

// The factory of the shipped providers: a new AppleAuthProvider or FacebookAuthProvider, given
// the sink when `callback` is of the same kind (none otherwise), and registered in
// ProviderRegistry's auth-provider slot of its kind so that the host provider layer can hand
// results back to it. Never gives null.
class VORN_CORE_API DefaultAuthProviderFactory : public AuthProviderFactory {
  public:
    std::shared_ptr<AuthProvider> create(AuthType loginType,
                                         const std::optional<AuthCallbacks>& callback) override;
};

}  // namespace VornCore
