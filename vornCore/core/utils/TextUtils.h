#pragma once

#include <string>
#include <string_view>

namespace VornCore {

// The text helpers the core's folders share (the splitter of delimited texts is SplitText.h).
// Core-internal: not exported from the shipped library.

// "true" or "false".
constexpr std::string_view boolText(bool value) noexcept {
    return value ? "true" : "false";
}

// The text of each item (by `textOf`) with `separator` between them: "a, b, c".
template <class Range, class TextOf>
std::string joinText(const Range& items, std::string_view separator, TextOf&& textOf) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += separator;
        first = false;
        out += textOf(item);
    }
    return out;
}

// "{key=value, key2=value2}": the pairs of a map of texts in the map's order.
template <class Map>
std::string pairsText(const Map& map) {
    // Built by appending: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O2.
    std::string out("{");
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ", ";
        first = false;
        out += key;
        out += '=';
        out += value;
    }
    out += '}';
    return out;
}

}  // namespace VornCore
