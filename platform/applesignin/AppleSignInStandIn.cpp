/*
 * Plays the platform's half of a sign-in: perform() records the request and takes a copy of the
 * current answer, answer() marks the record answered and picks the thread, and deliver() turns the
 * answer into a delegate call. complete() and completeAgain() enter at answer() with an answer of
 * their own. The records, the creation count and the current answer share mutex_, which is
 * released before a delegate or provider is called, so those may call back into this class.
 */
#include "applesignin/AppleSignInStandIn.h"

#include "applesignin/Authorization.h"
#include "applesignin/AuthorizationAppleIdCredential.h"
#include "applesignin/AuthorizationPasswordCredential.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {
namespace {

void deliver(const std::shared_ptr<AuthorizationController>& controller, const AppleIdAnswer& answer,
             const std::string& nonce, bool anchorGiven) {
    const auto delegate = controller->delegate();
    // The controller holds its delegate weakly, so one destroyed before the reply arrives means
    // the outcome is dropped silently.
    if (!delegate) return;
    // A missing anchor wins over the configured answer: even an AppleId answer ends in kFailed.
    if (!anchorGiven) {
        delegate->didCompleteWithError(controller, {AuthorizationError::kFailed, "no presentation anchor"});
        return;
    }
    switch (answer.kind) {
        case AppleIdAnswer::Kind::Error:
            delegate->didCompleteWithError(controller, {answer.errorCode, "authorization failed"});
            return;
        case AppleIdAnswer::Kind::OtherCredential: {
            auto credential = std::make_shared<AuthorizationPasswordCredential>();
            credential->user = answer.user;
            delegate->didCompleteWithAuthorization(controller, Authorization{credential});
            return;
        }
        case AppleIdAnswer::Kind::AppleId: {
            auto credential = std::make_shared<AuthorizationAppleIdCredential>();
            credential->user = answer.user;
            credential->email = answer.email;
            credential->fullName = answer.fullName;
            // A token given in the answer is used as it is. Otherwise user "u1" and nonce "abc"
            // give "identity-token.u1.abc", so a test can check that its nonce came through. With
            // withoutToken the field stays nullopt.
            if (!answer.withoutToken)
                credential->identityToken = answer.identityToken
                                                ? *answer.identityToken
                                                : "identity-token." + answer.user + "." + nonce;
            delegate->didCompleteWithAuthorization(controller, Authorization{credential});
            return;
        }
    }
}

}  // namespace

AppleSignInStandIn& AppleSignInStandIn::shared() {
    static NoDestructor<AppleSignInStandIn> standIn;  // lives for the process, like its worker
    return *standIn;
}

void AppleSignInStandIn::setAnswer(AppleIdAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

void AppleSignInStandIn::reset() {
    // Done before taking mutex_: this waits for the worker, and a delegate still running there may
    // need the mutex itself.
    replies_.reset();
    std::lock_guard lock(mutex_);
    answer_ = AppleIdAnswer();
    created_ = 0;
    performed_.clear();
}

int AppleSignInStandIn::createdRequests() const {
    std::lock_guard lock(mutex_);
    return created_;
}

std::vector<AppleSignInStandIn::Performed> AppleSignInStandIn::performed() const {
    std::lock_guard lock(mutex_);
    return performed_;
}

void AppleSignInStandIn::recordCreatedRequest() {
    std::lock_guard lock(mutex_);
    ++created_;
}

void AppleSignInStandIn::perform(const std::shared_ptr<AuthorizationController>& controller) {
    Performed record;
    record.controller = controller;
    // An empty request list or a null first request leaves nonce and scopes empty; requests after
    // the first are not looked at.
    if (!controller->authorizationRequests().empty() && controller->authorizationRequests()[0]) {
        record.nonce = controller->authorizationRequests()[0]->nonce;
        record.scopes = controller->authorizationRequests()[0]->requestedScopes;
    }
    record.delegateSet = controller->delegate() != nullptr;
    const auto provider = controller->presentationContextProvider();
    record.anchorProviderSet = provider != nullptr;
    // The provider is asked once, here on the caller's thread; the result is stored and decides
    // the outcome even if the reply comes much later.
    record.anchorGiven = provider && provider->presentationAnchor(*controller) != nullptr;
    record.threadName = currentThreadName();
    std::size_t index = 0;
    AppleIdAnswer current;
    {
        std::lock_guard lock(mutex_);
        performed_.push_back(record);
        // Taken under the same lock as the push, so concurrent callers get distinct indexes; the
        // third request since a reset gets 2. Copying the answer here also means a later
        // setAnswer() does not change this request.
        index = performed_.size() - 1;
        current = answer_;
    }
    if (replies_.mode() != ReplyMode::Never) answer(index, current, false);
}

bool AppleSignInStandIn::complete(std::size_t index, const AppleIdAnswer& answer) {
    {
        std::lock_guard lock(mutex_);
        if (index >= performed_.size() || performed_[index].answered) return false;
    }
    // In Never mode the reply channel is bypassed, which is how a request left open gets its
    // outcome.
    this->answer(index, answer, replies_.mode() == ReplyMode::Never);
    return true;
}

bool AppleSignInStandIn::completeAgain(std::size_t index, const AppleIdAnswer& answer) {
    {
        std::lock_guard lock(mutex_);
        if (index >= performed_.size()) return false;
    }
    this->answer(index, answer, true);
    return true;
}

void AppleSignInStandIn::answer(std::size_t index, const AppleIdAnswer& answer, bool forceNow) {
    std::shared_ptr<AuthorizationController> controller;
    std::string nonce;
    bool anchorGiven = false;
    {
        std::lock_guard lock(mutex_);
        // The reference is valid only under the lock, since another perform() may grow the vector
        // and move its elements; hence the copies.
        auto& record = performed_[index];
        record.answered = true;
        controller = record.controller;
        nonce = record.nonce;
        anchorGiven = record.anchorGiven;
    }
    // Captures by value because the reply may run after this call has returned; the shared pointer
    // keeps the controller alive until then.
    auto reply = [controller, answer, nonce, anchorGiven] {
        deliver(controller, answer, nonce, anchorGiven);
    };
    if (forceNow) {
        reply();
    } else {
        replies_.send(std::move(reply));
    }
}

}  // namespace VornPlatform
