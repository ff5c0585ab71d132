#pragma once

#include <optional>
#include <string>

#include "applesignin/AuthorizationCredential.h"
#include "applesignin/PersonNameComponents.h"

namespace VornPlatform {

// The credential of a completed Sign in with Apple: the stable user identifier, the e-mail and
// name (only given on the first sign-in, so either may be absent) and the identity token (bytes,
// UTF-8 text when well formed).
class AuthorizationAppleIdCredential : public AuthorizationCredential {
  public:
    std::string user;
    std::optional<std::string> email;
    std::optional<PersonNameComponents> fullName;
    std::optional<std::string> identityToken;
};

}  // namespace VornPlatform
