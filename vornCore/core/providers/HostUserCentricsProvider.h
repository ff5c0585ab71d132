#pragma once

#include "core/providers/DefaultUserCentricsProvider.h"
#include "core/providers/HostFunctions.h"

namespace VornCore {

// The host's consent display as a UserCentricsProvider: each show call hands the core's callback
// to its function value, so that it answers at most once (an empty function value answers as the
// fallback does). When the host's call fails, the failure is logged at error level and, unless
// the host has answered already, the fallback answers.
class HostUserCentricsProvider : public UserCentricsProvider {
  public:
    HostUserCentricsProvider(LayerFunction firstLayerFunction, LayerFunction secondLayerFunction,
                             HostViewFunction hostViewFunction);

    void showFirstLayer(OnUserResponse onUserResponse) override;
    void showSecondLayer(OnUserResponse onUserResponse) override;
    void showSecondLayerWithHostView(std::any hostView, OnUserResponse onUserResponse) override;

  private:
    const LayerFunction firstLayerFunction_;
    const LayerFunction secondLayerFunction_;
    const HostViewFunction hostViewFunction_;
    DefaultUserCentricsProvider fallback_;
};

}  // namespace VornCore
