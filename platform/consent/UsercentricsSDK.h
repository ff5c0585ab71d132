#pragma once

#include <functional>
#include <optional>
#include <string>

#include "consent/UsercentricsCMPData.h"
#include "consent/UsercentricsConsentUserResponse.h"

namespace VornPlatform {

// The consent SDK instance (Usercentrics::shared()): the loaded platform data, the user's
// controller id and the IAB TCF data. Answers come from ConsentSdkControl.
class UsercentricsSDK {
  public:
    using OnTCFData = std::function<void(std::optional<UsercentricsTCFData>)>;

    UsercentricsCMPData getCMPData();
    std::string getControllerId();
    // `callback` is called once with the TCF data (or nothing), at once, later or never.
    void getTCFData(OnTCFData callback);
};

}  // namespace VornPlatform
