#pragma once

#include <functional>
#include <string_view>

#include "core/providers/AppleProvider.h"
#include "core/providers/HostFunctions.h"

namespace VornCore {

// The host's Sign in with Apple as an AppleProvider. Each operation logs its steps under the tag
// "VornSDKAppleCore" and calls its function value; a failure of the host's call is logged at
// error level and goes no further. An empty function value does nothing, as the fallback.
class HostAppleProvider : public AppleProvider {
  public:
    HostAppleProvider(LoginFunction loginFunction, LogoutFunction logoutFunction);

    void login(const std::string& permissions) override;
    void logout() override;

  private:
    // Steps "Calling Plova <fn>", the call, "Plova <fn> call completed", or the error line.
    static void callGuarded(std::string_view operation, std::string_view functionName,
                            const std::function<void()>& call) noexcept;

    const LoginFunction loginFunction_;
    const LogoutFunction logoutFunction_;
};

}  // namespace VornCore
