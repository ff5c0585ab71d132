#pragma once

#include "core/providers/UserCentricsProvider.h"

namespace VornCore {

// The consent display in place until the host registers its own: every show call answers at once,
// on the caller's thread and before it returns, with no consents, controller
// "fallback_controller" and interaction "NO_INTERACTION". The host view is ignored.
class DefaultUserCentricsProvider : public UserCentricsProvider {
  public:
    void showFirstLayer(OnUserResponse onUserResponse) override;
    void showSecondLayer(OnUserResponse onUserResponse) override;
    void showSecondLayerWithHostView(std::any hostView, OnUserResponse onUserResponse) override;

    static constexpr const char* FALLBACK_CONTROLLER = "fallback_controller";
    static constexpr const char* NO_INTERACTION = "NO_INTERACTION";

  private:
    static void answer(const OnUserResponse& onUserResponse);
};

}  // namespace VornCore
