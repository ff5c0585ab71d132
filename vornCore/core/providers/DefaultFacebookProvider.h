#pragma once

#include "core/providers/FacebookProvider.h"

namespace VornCore {

// The Facebook login in place until the host registers its own: does nothing, never logged in.
class DefaultFacebookProvider : public FacebookProvider {
  public:
    void login(const std::string& permissions) override;
    void logout() override;
    bool isLoggedIn() override;
};

}  // namespace VornCore
