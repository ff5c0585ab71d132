#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink of Facebook sign-in results, called on the thread the provider delivered them
// on. refreshAccessTokenCallback is never called by the core.
class VORN_CORE_API IFacebookCallbacks {
  public:
    virtual ~IFacebookCallbacks() = default;

    virtual void postSignInCallback(const VornNativeResponse& r) = 0;
    virtual void postSignOutCallback(const VornNativeResponse& r) = 0;
    virtual void refreshAccessTokenCallback(const VornNativeResponse& r) = 0;
};

}  // namespace VornCore
