#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PlovaExport.h"

namespace PlovaCode {

// Small helpers around Facebook sign-in.
class PLOVA_CODE_API FacebookAuthUtils {
  public:
    FacebookAuthUtils() = delete;

    // The current time in whole seconds since 1970.
    static int64_t getCurrentTimeStampSeconds() noexcept;
    // True when any of `permissions` is "publish_actions", "publish_pages" or "manage_pages".
    static bool hasPublishPermissions(const std::vector<std::string>& permissions) noexcept;
};

}  // namespace PlovaCode
