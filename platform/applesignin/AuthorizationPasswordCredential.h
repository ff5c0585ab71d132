#pragma once

#include <string>

#include "applesignin/AuthorizationCredential.h"

namespace VornPlatform {

// The credential of a saved-password sign-in (not Sign in with Apple).
class AuthorizationPasswordCredential : public AuthorizationCredential {
  public:
    std::string user;
};

}  // namespace VornPlatform
