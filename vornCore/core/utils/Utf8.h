#pragma once

#include <string>
#include <string_view>

#include "VornExport.h"

namespace VornCore {

// UTF-8 checks and conversions for texts held as bytes in std::string.
class VORN_CORE_API Utf8 {
  public:
    // True when `s` is well-formed UTF-8: shortest forms only, no surrogates, nothing above
    // U+10FFFF.
    static bool isValid(std::string_view s) noexcept;

    // The UTF-16 code units of `s`; every byte that does not start a well-formed sequence becomes
    // one U+FFFD.
    static std::u16string toUtf16(std::string_view s);

    // `s` as well-formed UTF-8: every byte that does not start a well-formed sequence becomes one
    // U+FFFD; a valid text comes back unchanged.
    static std::string repaired(std::string_view s);
};

}  // namespace VornCore
