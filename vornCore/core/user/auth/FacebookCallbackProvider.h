#pragma once

#include <any>

namespace VornCore {

// The Facebook callback manager of other platforms; this platform has none. Stateless.
class FacebookCallbackProvider {
  public:
    static constexpr const char* TAG = "vorn.UserAuth.facebook.callbackProvider";

    static FacebookCallbackProvider& shared() noexcept;

    // Writes one debug line and answers none.
    std::any getCallbackManager() const noexcept;

  private:
    FacebookCallbackProvider() = default;
};

}  // namespace VornCore
