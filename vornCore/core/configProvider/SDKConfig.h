#pragma once

#include <optional>

#include "VornExport.h"
#include "core/configProvider/GlobalSettings.h"

namespace VornCore {

// The settings a ConfigProvider holds.
struct VORN_CORE_API SDKConfig {
    std::optional<GlobalSettings> g;

    bool operator==(const SDKConfig&) const = default;
};

}  // namespace VornCore
