#pragma once

#include <memory>

#include "applesignin/AuthorizationCredential.h"

namespace VornPlatform {

// A completed authorization.
class Authorization {
  public:
    std::shared_ptr<AuthorizationCredential> credential;
};

}  // namespace VornPlatform
