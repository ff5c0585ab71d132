#pragma once

#include <memory>

#include "applesignin/AuthorizationAppleIdRequest.h"

namespace VornPlatform {

// Makes Sign in with Apple requests.
class AuthorizationAppleIdProvider {
  public:
    // A new request without scopes or nonce (recorded by the stand-in).
    std::shared_ptr<AuthorizationAppleIdRequest> createRequest();
};

}  // namespace VornPlatform
