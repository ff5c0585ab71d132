/*
 * Shows consent layers through the host's function values while making sure the caller's callback
 * is answered at most once. Each show call wraps the callback in a shared SingleAnswer and gives
 * the host a guarded copy; if the host's call throws, the fallback gets another copy tied to the
 * same flag. Whichever answers first wins, and later answers are dropped.
 */
#include "core/providers/HostUserCentricsProvider.h"

#include <atomic>
#include <memory>
#include <utility>

#include "core/providers/HostFunctionGuard.h"

namespace VornCore {
namespace {

// The caller's answer, given at most once: by the host, or by the fallback when the host's call
// failed before it answered. The host may answer later on a thread of its own.
struct SingleAnswer {
    // Atomic because the host may answer on another thread while the fallback answers on this one.
    std::atomic<bool> answered{false};
    OnUserResponse respond;
};

// The lambda holds the shared_ptr by value, so the state outlives the show call for as long as the
// host keeps the callback.
OnUserResponse answerOnce(const std::shared_ptr<SingleAnswer>& single) {
    return [single](std::optional<ConsentResponseData> response) {
        // exchange returns the old value, so of several concurrent answers only one sees false and
        // goes through. The flag is set even when the caller's callback is empty.
        if (!single->answered.exchange(true) && single->respond) single->respond(std::move(response));
    };
}

template <class Call, class Fallback>
void showGuarded(std::string_view operation, std::string_view functionName, OnUserResponse onUserResponse,
                 Call&& call, Fallback&& fallback) {
    auto single = std::make_shared<SingleAnswer>();
    // The callback must be in place before the host is called, as the host may answer during the
    // call.
    single->respond = std::move(onUserResponse);
    // Both lambdas wrap the same state: if the host answers and then throws, the failure is logged
    // but the fallback's answer is ignored. A host that returns normally without answering does
    // not trigger the fallback.
    callHostFunction(
        operation, functionName, [&] { call(answerOnce(single)); }, [&] { fallback(answerOnce(single)); });
}

}  // namespace

HostUserCentricsProvider::HostUserCentricsProvider(LayerFunction firstLayerFunction,
                                                   LayerFunction secondLayerFunction,
                                                   HostViewFunction hostViewFunction)
    : firstLayerFunction_(std::move(firstLayerFunction)),
      secondLayerFunction_(std::move(secondLayerFunction)),
      hostViewFunction_(std::move(hostViewFunction)) {}

void HostUserCentricsProvider::showFirstLayer(OnUserResponse onUserResponse) {
    // With no function value there is a single source of answers, so the callback goes to the
    // fallback unwrapped.
    if (!firstLayerFunction_) return fallback_.showFirstLayer(std::move(onUserResponse));
    showGuarded(
        "UserCentricsProvider.showFirstLayer", "firstLayerFunction", std::move(onUserResponse),
        [&](OnUserResponse answer) { firstLayerFunction_(std::move(answer)); },
        [&](OnUserResponse answer) { fallback_.showFirstLayer(std::move(answer)); });
}

void HostUserCentricsProvider::showSecondLayer(OnUserResponse onUserResponse) {
    if (!secondLayerFunction_) return fallback_.showSecondLayer(std::move(onUserResponse));
    showGuarded(
        "UserCentricsProvider.showSecondLayer", "secondLayerFunction", std::move(onUserResponse),
        [&](OnUserResponse answer) { secondLayerFunction_(std::move(answer)); },
        [&](OnUserResponse answer) { fallback_.showSecondLayer(std::move(answer)); });
}

void HostUserCentricsProvider::showSecondLayerWithHostView(std::any hostView, OnUserResponse onUserResponse) {
    if (!hostViewFunction_)
        return fallback_.showSecondLayerWithHostView(std::move(hostView), std::move(onUserResponse));
    showGuarded(
        "UserCentricsProvider.showSecondLayerWithHostView", "hostViewFunction", std::move(onUserResponse),
        [&](OnUserResponse answer) { hostViewFunction_(hostView, std::move(answer)); },
        [&](OnUserResponse answer) { fallback_.showSecondLayerWithHostView(hostView, std::move(answer)); });
}

}  // namespace VornCore
