/*
 * Cuts a text at each separator in one forward pass, copying the pieces into owned strings.
 */
#include "core/utils/TextUtils.h"

namespace VornCore {

std::vector<std::string> splitText(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        pieces.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        // Tested after the append, so "a:" split at ':' still yields its last, empty piece.
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return pieces;
}

}  // namespace VornCore
