#pragma once

#include <string>

#include "VornExport.h"

namespace VornCore {

// The SDK's version text.
inline constexpr const char* SDK_VERSION = "1.0.11";

// SDK_VERSION.
VORN_CORE_API std::string getSDKVersion() noexcept;

class VORN_CORE_API Version {
  public:
    // SDK_VERSION; the plug-in answers the Dart query "getNativeSdkVersion" with it.
    static std::string getNativeSdkVersion() noexcept;
};

}  // namespace VornCore
