#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "PlovaExport.h"
#include "applesignin/AuthorizationController.h"
#include "applesignin/AuthorizationControllerDelegate.h"
#include "applesignin/AuthorizationControllerPresentationContextProviding.h"
#include "sync/ThreadAnnotations.h"

namespace PlovaCode {

// Runs Sign in with Apple and hands the outcome to the core's Apple auth provider. Each flow gets
// a fresh raw nonce of 32 characters; the request carries its SHA-256 digest, the result the raw
// nonce. The nonce is kept per flow (a flow id naming the flow's controller, held weakly), so
// overlapping flows never mix them up: each completion carries the nonce of its own request. A
// flow is open until its first completion; a completion for a flow that is not open (a second
// completion of the same request, or one of a controller this manager never started) is ignored,
// so it never turns an outcome the app already has into a failure. A flow whose controller went
// away without completing is forgotten when the next one starts. Outcomes go to the core on the
// thread the platform answers on. Writes no log.
class PLOVA_CODE_API AppleSignInManager
    : public VornPlatform::AuthorizationControllerDelegate,
      public VornPlatform::AuthorizationControllerPresentationContextProviding,
      public std::enable_shared_from_this<AppleSignInManager> {
  public:
    // The one manager, made on first use (thread-safe) and kept for the process.
    static std::shared_ptr<AppleSignInManager> getInstance() noexcept;
    // Starts a flow on the shared manager and returns once the request is performed.
    static void signInWithApple() noexcept;

    // The raw nonce of the most recently started flow.
    std::optional<std::string> currentNonce() const;
    // The flows started and not completed (one whose controller went away is forgotten when the
    // next flow starts).
    std::size_t openFlows() const;

    void didCompleteWithAuthorization(
        const std::shared_ptr<VornPlatform::AuthorizationController>& controller,
        const VornPlatform::Authorization& authorization) noexcept override;
    void didCompleteWithError(const std::shared_ptr<VornPlatform::AuthorizationController>& controller,
                              const VornPlatform::AuthorizationError& error) noexcept override;
    // The first window of the first connected scene when that is a window scene; null otherwise.
    std::shared_ptr<VornPlatform::Window> presentationAnchor(
        const VornPlatform::AuthorizationController& controller) noexcept override;

  private:
    AppleSignInManager() = default;

    void startAppleSignInFlow();
    // `length` characters, each uniform over the nonce alphabet; "" when the generator fails.
    static std::string randomNonce(int length);
    // Lower-case hexadecimal SHA-256 of the text's bytes.
    static std::string stringBySha256HashingString(const std::string& input);
    // Code 0 with the user data, 1 (cancelled) or 2 (failed): the core's AppleUserData to the
    // registered Apple auth provider, or dropped when there is none.
    static void sendAppleSignInCallback(const std::optional<std::map<std::string, std::string>>& userData,
                                        int code) noexcept;
    static std::shared_ptr<VornPlatform::Window> firstWindow();
    // The raw nonce of `controller`'s open flow, which is closed by taking it; none when the
    // controller has no open flow.
    std::optional<std::string> takeNonce(const VornPlatform::AuthorizationController* controller);

    struct Flow {
        std::weak_ptr<const VornPlatform::AuthorizationController> controller;
        std::string nonce;
    };

    mutable VornPlatform::Mutex mutex_;
    std::optional<std::string> currentNonce_ VORN_GUARDED_BY(mutex_);
    uint64_t lastFlowId_ VORN_GUARDED_BY(mutex_) = 0;
    std::map<uint64_t, Flow> openFlows_ VORN_GUARDED_BY(mutex_);
};

}  // namespace PlovaCode
