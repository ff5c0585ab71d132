/*
 * Checks, repairs and converts UTF-8 through one strict decoder, decodeAt, which moves the
 * caller's position forward on success and on failure alike, so the loops here always end. Because
 * the three public methods share it, they agree on what counts as malformed.
 */
#include "core/utils/Utf8.h"

#include <cstdint>

namespace VornCore {
namespace {

// Lies above U+10FFFF, so it can never be mistaken for a decoded code point.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point of the well-formed sequence at `pos` (advancing `pos` past it), or kInvalid
// (advancing one byte).
char32_t decodeAt(std::string_view s, std::size_t& pos) noexcept {
    const auto lead = static_cast<unsigned char>(s[pos]);
    std::size_t extra;
    char32_t cp;
    char32_t minimum;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    // The bytes left include the lead: a three-byte form has extra = 2 and needs at least 3 left.
    if (s.size() - pos <= extra) {
        ++pos;
        return kInvalid;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cont = static_cast<unsigned char>(s[pos + k]);
        if ((cont & 0xC0) != 0x80) {
            // Only the lead is skipped, since the byte that broke the sequence may itself start a
            // valid one.
            ++pos;
            return kInvalid;
        }
        cp = (cp << 6) | (cont & 0x3F);
    }
    // E0 80 80 decodes to 0, below the minimum 0x800, and is refused as overlong.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += extra + 1;
    return cp;
}

}  // namespace

bool Utf8::isValid(std::string_view s) noexcept {
    for (std::size_t pos = 0; pos < s.size();) {
        if (decodeAt(s, pos) == kInvalid) return false;
    }
    return true;
}

std::string Utf8::repaired(std::string_view s) {
    if (isValid(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t from = pos;
        if (decodeAt(s, pos) == kInvalid) {
            out += "\xEF\xBF\xBD";  // U+FFFD
        } else {
            out.append(s.substr(from, pos - from));
        }
    }
    return out;
}

std::u16string Utf8::toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        char32_t cp = decodeAt(s, pos);
        if (cp == kInvalid) cp = 0xFFFD;
        if (cp >= 0x10000) {
            // U+1F600 becomes 0xF600 here, giving the pair D83D DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace VornCore
