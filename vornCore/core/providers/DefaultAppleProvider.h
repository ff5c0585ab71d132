#pragma once

#include "VornExport.h"
#include "core/providers/AppleProvider.h"

namespace VornCore {

// The Apple sign-in in place until the host registers its own: does nothing.
class VORN_CORE_API DefaultAppleProvider : public AppleProvider {
  public:
    void login(const std::string& permissions) override;
    void logout() override;
};

}  // namespace VornCore
