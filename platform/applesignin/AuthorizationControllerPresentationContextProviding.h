#pragma once

#include <memory>

#include "ui/Window.h"

namespace VornPlatform {

class AuthorizationController;

// Names the window the sign-in sheet is presented on.
class AuthorizationControllerPresentationContextProviding {
  public:
    virtual ~AuthorizationControllerPresentationContextProviding() = default;

    // The anchor window; null when there is none (the platform then fails the request).
    virtual std::shared_ptr<Window> presentationAnchor(const AuthorizationController& controller) = 0;
};

}  // namespace VornPlatform
