#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "applesignin/AuthorizationAppleIdRequest.h"
#include "applesignin/AuthorizationControllerDelegate.h"
#include "applesignin/AuthorizationControllerPresentationContextProviding.h"

namespace VornPlatform {

// Runs Sign in with Apple requests: performRequests() asks the presentation-context provider for
// its anchor, shows the sheet and returns; the outcome goes later to the delegate. Delegate and
// provider are held weakly, as the platform holds them. Make it with std::make_shared.
class AuthorizationController : public std::enable_shared_from_this<AuthorizationController> {
  public:
    explicit AuthorizationController(std::vector<std::shared_ptr<AuthorizationAppleIdRequest>> requests);

    const std::vector<std::shared_ptr<AuthorizationAppleIdRequest>>& authorizationRequests() const {
        return requests_;
    }

    void setDelegate(std::weak_ptr<AuthorizationControllerDelegate> delegate);
    std::shared_ptr<AuthorizationControllerDelegate> delegate() const;
    void setPresentationContextProvider(
        std::weak_ptr<AuthorizationControllerPresentationContextProviding> provider);
    std::shared_ptr<AuthorizationControllerPresentationContextProviding> presentationContextProvider() const;

    void performRequests();

  private:
    const std::vector<std::shared_ptr<AuthorizationAppleIdRequest>> requests_;
    mutable std::mutex mutex_;
    std::weak_ptr<AuthorizationControllerDelegate> delegate_;                          // guarded by mutex_
    std::weak_ptr<AuthorizationControllerPresentationContextProviding> presentation_;  // guarded by mutex_
};

}  // namespace VornPlatform
