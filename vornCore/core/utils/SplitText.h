#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VornCore {

// Splits `text` at every `separator`, keeping empty pieces: "a::b" gives "a", "", "b", and the
// empty text gives one empty piece, as the delimited texts of the servers' documents are read.
inline std::vector<std::string> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace VornCore
