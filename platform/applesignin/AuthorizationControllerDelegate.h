#pragma once

#include <memory>

#include "applesignin/Authorization.h"
#include "applesignin/AuthorizationError.h"

namespace VornPlatform {

class AuthorizationController;

// Receives the one outcome of an authorization controller's requests, on the thread the platform
// answers on.
class AuthorizationControllerDelegate {
  public:
    virtual ~AuthorizationControllerDelegate() = default;

    virtual void didCompleteWithAuthorization(const std::shared_ptr<AuthorizationController>& controller,
                                              const Authorization& authorization) = 0;
    virtual void didCompleteWithError(const std::shared_ptr<AuthorizationController>& controller,
                                      const AuthorizationError& error) = 0;
};

}  // namespace VornPlatform
