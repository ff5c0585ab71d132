#pragma once

#include "core/providers/AppleProvider.h"

namespace VornCore {

// The Apple sign-in in place until the host registers its own: does nothing.
class DefaultAppleProvider : public AppleProvider {
  public:
    void login(const std::string& permissions) override;
    void logout() override;
};

}  // namespace VornCore
