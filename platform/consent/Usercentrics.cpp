/*
 * Turns the SDK's entry calls into requests to ConsentSdkControl: each is recorded first and may
 * throw there, before it has any other effect.
 */
#include "consent/Usercentrics.h"

#include <utility>

#include "consent/ConsentSdkControl.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {

void Usercentrics::configureOptions(const UsercentricsOptions& options) {
    ConsentSdkControl::call("configureOptions", "configureOptions(" + options.describe() + ")");
    ConsentSdkControl::setConfiguredOptions(options);
}

// A failure planned with failOn is thrown to the caller, and then neither callback runs. Otherwise
// the readiness is copied now, so setReady() or setNotReady() called before a delayed answer
// arrives does not change it. An empty callback is skipped.
void Usercentrics::isReady(OnReady onSuccess, OnFailure onFailure) {
    ConsentSdkControl::call("isReady", "isReady");
    const auto readiness = ConsentSdkControl::readiness();
    ConsentSdkControl::deliver(
        ConsentSdkControl::Answer::Readiness,
        [readiness, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)] {
            if (readiness.ready) {
                if (onSuccess) onSuccess(readiness.status);
            } else if (onFailure) {
                onFailure(readiness.error);
            }
        });
}

UsercentricsSDK& Usercentrics::shared() {
    ConsentSdkControl::call("shared", "shared");
    static NoDestructor<UsercentricsSDK> sdk;
    return *sdk;
}

}  // namespace VornPlatform
