#pragma once

#include <functional>
#include <optional>

#include "consent/UsercentricsConsentUserResponse.h"
#include "consent/UsercentricsOptions.h"
#include "consent/UsercentricsSDK.h"

namespace VornPlatform {

// The consent SDK's entry: load a configuration, ask whether the SDK is ready, reach the SDK
// instance. Behaviour, answers and failures come from ConsentSdkControl.
class Usercentrics {
  public:
    using OnReady = std::function<void(std::optional<UsercentricsReadyStatus>)>;
    using OnFailure = std::function<void(std::optional<UsercentricsError>)>;

    Usercentrics() = delete;

    // Starts loading the configuration that `options` select.
    static void configureOptions(const UsercentricsOptions& options);
    // Exactly one of the two is called, at once, later on the SDK's thread, or never (as the
    // control says): `onSuccess` with the ready status, or `onFailure` with the error.
    static void isReady(OnReady onSuccess, OnFailure onFailure);
    static UsercentricsSDK& shared();
};

}  // namespace VornPlatform
