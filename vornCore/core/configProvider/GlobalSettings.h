#pragma once

#include <string>

#include "VornExport.h"

namespace VornCore {

// The game's identifiers as the settings holder keeps them.
struct VORN_CORE_API GlobalSettings {
    std::string gid;
    std::string cli;

    bool operator==(const GlobalSettings&) const = default;
    // "GlobalSettings(gid=<gid>, cli=<cli>)".
    std::string toString() const noexcept;
};

}  // namespace VornCore
