#pragma once

#include <memory>
#include <optional>

#include "VornExport.h"
#include "core/user/auth/AuthCallbacks.h"
#include "core/user/auth/AuthProvider.h"
#include "core/user/auth/AuthType.h"

namespace VornCore {

// Makes the provider of one sign-in kind for the sign-in manager; null for none.
class VORN_CORE_API AuthProviderFactory {
  public:
    virtual ~AuthProviderFactory() = default;

    virtual std::shared_ptr<AuthProvider> create(AuthType loginType,
                                                 const std::optional<AuthCallbacks>& callback) = 0;
};

}  // namespace VornCore
