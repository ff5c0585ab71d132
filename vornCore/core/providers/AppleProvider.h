#pragma once

#include <string>

#include "VornExport.h"

namespace VornCore {

// The host's Sign in with Apple. Results are not returned here: the host hands them to the Apple
// auth provider kept in ProviderRegistry.
class VORN_CORE_API AppleProvider {
  public:
    virtual ~AppleProvider() = default;

    virtual void login(const std::string& permissions) = 0;
    virtual void logout() = 0;
};

}  // namespace VornCore
