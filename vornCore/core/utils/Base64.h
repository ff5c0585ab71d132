#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "VornExport.h"

namespace VornCore {

// The standard Base64 alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/") with "=" padding, as the
// maker's servers write and read it. Bytes travel in std::string.
class VORN_CORE_API Base64 {
  public:
    // Encodes `bytes`. With `lineLength` > 0 the text is broken into lines of that many characters
    // joined by a line feed, with no line feed after the last line.
    static std::string encode(std::string_view bytes, std::size_t lineLength = 0);

    // Strict decoding: the text must be whole groups of four alphabet characters, the last group
    // padded with at most two "=". Any other character (line breaks and blanks included), a
    // misplaced "=" or a length that is not a multiple of four gives nullopt. "" decodes to "".
    static std::optional<std::string> decodeStrict(std::string_view text);
};

}  // namespace VornCore
