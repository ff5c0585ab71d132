#pragma once

#include <string>

#include "VornExport.h"

namespace VornCore {

// The host's Facebook login. Results are not returned here: the host hands them to the Facebook
// auth provider kept in ProviderRegistry.
class VORN_CORE_API FacebookProvider {
  public:
    virtual ~FacebookProvider() = default;

    // `permissions` is comma-separated.
    virtual void login(const std::string& permissions) = 0;
    virtual void logout() = 0;
    virtual bool isLoggedIn() = 0;
};

}  // namespace VornCore
