#pragma once

#include <string>

#include "VornExport.h"

namespace VornCore {

// The device's identifier for the vendor as its 36-character UUID text; "" when the platform has
// none. Never fails.
VORN_CORE_API std::string getDeviceIdentityId() noexcept;

class VORN_CORE_API DeviceUtils {
  public:
    // getDeviceIdentityId().
    static std::string getDeviceId() noexcept;
};

}  // namespace VornCore
