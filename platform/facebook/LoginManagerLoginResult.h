#pragma once

#include <memory>
#include <set>
#include <string>

#include "facebook/AccessToken.h"

namespace VornPlatform {

// The outcome of a login dialog that was not an error: cancelled, or the new token with the
// permissions the user granted and declined.
class LoginManagerLoginResult {
  public:
    std::shared_ptr<AccessToken> token;
    bool isCancelled = false;
    std::set<std::string> grantedPermissions;
    std::set<std::string> declinedPermissions;
};

}  // namespace VornPlatform
