#include "applesignin/AuthorizationController.h"

#include "applesignin/AppleSignInStandIn.h"

namespace VornPlatform {

AuthorizationController::AuthorizationController(
    std::vector<std::shared_ptr<AuthorizationAppleIdRequest>> requests)
    : requests_(std::move(requests)) {}

void AuthorizationController::setDelegate(std::weak_ptr<AuthorizationControllerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<AuthorizationControllerDelegate> AuthorizationController::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void AuthorizationController::setPresentationContextProvider(
    std::weak_ptr<AuthorizationControllerPresentationContextProviding> provider) {
    std::lock_guard lock(mutex_);
    presentation_ = std::move(provider);
}

std::shared_ptr<AuthorizationControllerPresentationContextProviding>
AuthorizationController::presentationContextProvider() const {
    std::lock_guard lock(mutex_);
    return presentation_.lock();
}

void AuthorizationController::performRequests() {
    // Needs an owning shared_ptr: on a controller built on the stack, shared_from_this() throws
    // std::bad_weak_ptr.
    AppleSignInStandIn::shared().perform(shared_from_this());
}

}  // namespace VornPlatform
