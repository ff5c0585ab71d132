#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "consent/UsercentricsConsentUserResponse.h"
#include "ui/ViewController.h"

namespace VornPlatform {

// Look and behaviour settings of the banner (none are used by the SDK's users here).
struct UsercentricsBannerSettings {};

// The consent SDK's banner: shows its first or second layer and reports the user's answer once
// the user has answered (at once, later on the SDK's thread, or never, as ConsentSdkControl says).
class UsercentricsBanner {
  public:
    using Completion = std::function<void(UsercentricsConsentUserResponse)>;

    explicit UsercentricsBanner(std::optional<UsercentricsBannerSettings> bannerSettings);

    void showFirstLayer(Completion completionHandler);
    void showSecondLayer(Completion completionHandler);
    // The second layer presented inside `hostView`.
    void showSecondLayer(std::shared_ptr<ViewController> hostView, Completion completionHandler);

  private:
    void answer(Completion completionHandler);
};

}  // namespace VornPlatform
