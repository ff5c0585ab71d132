#pragma once

#include "core/providers/DefaultFacebookProvider.h"
#include "core/providers/HostFunctions.h"

namespace VornCore {

// The host's Facebook login as a FacebookProvider: each operation calls its function value (an
// empty function value answers as the fallback does). A failure of the host's call is logged at
// error level and the fallback answers.
class HostFacebookProvider : public FacebookProvider {
  public:
    HostFacebookProvider(LoginFunction loginFunction, LogoutFunction logoutFunction,
                         IsLoggedInFunction isLoggedInFunction);

    void login(const std::string& permissions) override;
    void logout() override;
    bool isLoggedIn() override;

  private:
    const LoginFunction loginFunction_;
    const LogoutFunction logoutFunction_;
    const IsLoggedInFunction isLoggedInFunction_;
    DefaultFacebookProvider fallback_;
};

}  // namespace VornCore
