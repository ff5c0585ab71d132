#pragma once

#include <functional>
#include <memory>

#include "PlatformConsentUserResponse.h"
#include "PlovaExport.h"
#include "ui/ViewController.h"

namespace VornPlatform {
struct UsercentricsConsentUserResponse;
}

namespace PlovaCode {

// The consent banner: each show operation asks the consent SDK whether it is ready and, when it
// is, shows the layer on a new banner (on the thread of the SDK's readiness answer) and hands the
// user's answer to the callback once (on the thread of the banner's completion). When the SDK is
// not ready nothing is shown and the callback is never called. Stateless.
class PLOVA_CODE_API UsercentricsManager {
  public:
    using OnUserResponse = std::function<void(PlatformConsentUserResponse)>;

    UsercentricsManager() = delete;

    static void showFirstLayer(OnUserResponse onUserResponse);
    static void showSecondLayer(OnUserResponse onUserResponse);
    // The second layer presented inside `hostView`.
    static void showSecondLayerWithHostView(std::shared_ptr<VornPlatform::ViewController> hostView,
                                            OnUserResponse onUserResponse);

  private:
    static PlatformConsentUserResponse convertUserResponseToDictionary(
        const VornPlatform::UsercentricsConsentUserResponse& response);
};

}  // namespace PlovaCode
