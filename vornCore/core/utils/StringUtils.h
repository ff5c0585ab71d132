#pragma once

#include <optional>
#include <string_view>

#include "VornExport.h"

namespace VornCore {

class VORN_CORE_API StringUtils {
  public:
    // True when `s` is present and not "" (a string of blanks is valid).
    static bool isStringValid(std::optional<std::string_view> s) noexcept;
};

}  // namespace VornCore
