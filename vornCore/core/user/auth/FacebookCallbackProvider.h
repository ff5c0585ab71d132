#pragma once

#include <any>

#include "foundation/NoDestructor.h"

namespace VornCore {

// The Facebook callback manager of other platforms; this platform has none. Stateless.
class FacebookCallbackProvider {
  public:
    static constexpr const char* TAG = "vorn.UserAuth.facebook.callbackProvider";

    static FacebookCallbackProvider& shared() noexcept;

    // Writes one debug line and answers none.
    std::any getCallbackManager() const noexcept;

  private:
    friend class VornPlatform::NoDestructor<FacebookCallbackProvider>;  // shared() holds the one instance
    FacebookCallbackProvider() = default;
};

}  // namespace VornCore
