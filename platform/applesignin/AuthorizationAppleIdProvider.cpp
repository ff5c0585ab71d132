#include "applesignin/AuthorizationAppleIdProvider.h"

#include "applesignin/AppleSignInStandIn.h"

namespace VornPlatform {

std::shared_ptr<AuthorizationAppleIdRequest> AuthorizationAppleIdProvider::createRequest() {
    AppleSignInStandIn::shared().recordCreatedRequest();
    return std::make_shared<AuthorizationAppleIdRequest>();
}

}  // namespace VornPlatform
