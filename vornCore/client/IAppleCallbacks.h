#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink for Apple sign-in results, called on the thread on which the platform
// delivered the result. An implementation must return normally.
class VORN_CORE_API IAppleCallbacks {
  public:
    IAppleCallbacks() = default;
    virtual ~IAppleCallbacks() = default;

    virtual void postSignInCallback(const VornNativeResponse& vornNativeResponse) = 0;
    virtual void postSignOutCallback(const VornNativeResponse& vornNativeResponse) = 0;
};

}  // namespace VornCore
