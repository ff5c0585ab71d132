#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "applesignin/AuthorizationAppleIdRequest.h"
#include "applesignin/AuthorizationController.h"
#include "applesignin/PersonNameComponents.h"
#include "dispatch/ReplyChannel.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {

// What the Sign in with Apple stand-in answers to a performed request.
struct AppleIdAnswer {
    enum class Kind {
        AppleId,          // an Apple ID credential
        OtherCredential,  // a credential of another kind (a saved password)
        Error,            // a failure with `errorCode`
    };
    Kind kind = Kind::AppleId;
    int errorCode = 1001;
    std::string user = "001234.0f1e2d3c.0042";
    std::optional<std::string> email = std::string("player@example.com");
    std::optional<PersonNameComponents> fullName = PersonNameComponents{"Ada", std::nullopt, "Lovelace"};
    // The identity token's bytes; when absent (and `withoutToken` is false) the stand-in issues
    // "identity-token." + user + "." + the request's nonce, as the real token carries the nonce.
    std::optional<std::string> identityToken;
    bool withoutToken = false;

    static AppleIdAnswer error(int code) {
        AppleIdAnswer a;
        a.kind = Kind::Error;
        a.errorCode = code;
        return a;
    }
};

// The platform's side of Sign in with Apple, with the controls tests need. Every created and
// performed request is recorded. A performed request is answered with the current answer as the
// reply mode says (at once inside performRequests, later on the worker thread
// "AppleAuthServices", or never); a request left open can be answered by hand with complete().
// When the presentation-context provider names no anchor window the request fails with 1004.
class AppleSignInStandIn {
  public:
    struct Performed {
        std::shared_ptr<AuthorizationController> controller;
        std::string nonce;  // the nonce of the controller's first request
        std::vector<AuthorizationAppleIdRequest::Scope> scopes;
        bool delegateSet = false;
        bool anchorProviderSet = false;
        bool anchorGiven = false;  // the provider named a window
        std::string threadName;    // of the performRequests caller
        bool answered = false;
    };

    static AppleSignInStandIn& shared();

    // Test controls.
    void setAnswer(AppleIdAnswer answer);
    ReplyChannel& replies() { return replies_; }
    // Answers the `index`-th performed request with `answer`, as the reply mode says (Never: at
    // once on the caller's thread). False when there is no such open request.
    bool complete(std::size_t index, const AppleIdAnswer& answer);
    // Completes the `index`-th performed request once more, answered or not, at once on the
    // caller's thread: a platform that completes one request twice. False when there is no such
    // performed request.
    bool completeAgain(std::size_t index, const AppleIdAnswer& answer);
    // Waits for the worker, forgets every record, back to the default answer, AtOnce.
    void reset();

    // Records.
    int createdRequests() const;
    std::vector<Performed> performed() const;

    // Called by the platform classes.
    void recordCreatedRequest();
    void perform(const std::shared_ptr<AuthorizationController>& controller);

  private:
    friend class NoDestructor<AppleSignInStandIn>;  // shared() holds the one instance
    AppleSignInStandIn() = default;
    void answer(std::size_t index, const AppleIdAnswer& answer, bool forceNow);

    mutable std::mutex mutex_;
    AppleIdAnswer answer_;              // guarded by mutex_
    int created_ = 0;                   // guarded by mutex_
    std::vector<Performed> performed_;  // guarded by mutex_
    ReplyChannel replies_{"AppleAuthServices"};
};

}  // namespace VornPlatform
