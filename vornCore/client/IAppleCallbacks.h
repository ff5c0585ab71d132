#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink of Apple sign-in results, called on the thread the provider delivered them on.
class VORN_CORE_API IAppleCallbacks {
  public:
    virtual ~IAppleCallbacks() = default;

    virtual void postSignInCallback(const VornNativeResponse& r) = 0;
    virtual void postSignOutCallback(const VornNativeResponse& r) = 0;
};

}  // namespace VornCore
