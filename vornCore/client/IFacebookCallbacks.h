#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink for Facebook sign-in results, called on the thread on which the vendor SDK
// delivered the result. An implementation must return normally.
class VORN_CORE_API IFacebookCallbacks {
  public:
    IFacebookCallbacks() = default;
    virtual ~IFacebookCallbacks() = default;

    virtual void postSignInCallback(const VornNativeResponse& vornNativeResponse) = 0;
    virtual void postSignOutCallback(const VornNativeResponse& vornNativeResponse) = 0;
    virtual void refreshAccessTokenCallback(const VornNativeResponse& vornNativeResponse) = 0;
};

}  // namespace VornCore
