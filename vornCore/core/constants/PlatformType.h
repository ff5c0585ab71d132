#pragma once

#include <string>

#include "VornExport.h"

namespace VornCore {

// The platform's name, "iOS": the SDK's modules take the platform's own data by it.
VORN_CORE_API std::string getPlatformName() noexcept;

class VORN_CORE_API PlatformType {
  public:
    static std::string getPlatform() noexcept;
};

}  // namespace VornCore
