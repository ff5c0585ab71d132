/*
 * Converts bytes to Base64 text and back by way of a 24-bit group: three bytes on one side, four
 * 6-bit values on the other. The decode table is computed at compile time from the encoder's
 * alphabet, so the two directions cannot drift apart. Encoding takes arbitrary bytes, while
 * decoding gives up at the first bad character and returns no partial output.
 */
#include "core/utils/Base64.h"

#include <array>
#include <cstdint>

namespace VornCore {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each alphabet character, -1 for every other byte.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    // The bound of 64 keeps the alphabet's terminating NUL out of the table.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string Base64::encode(std::string_view bytes, std::size_t lineLength) {
    std::string flat;
    flat.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // The cast to unsigned char stops bytes from 0x80 up from sign-extending over the group.
        // "M" (0x4D) gives 0x4D0000, whose top two values are 19 and 16, hence "TQ==".
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        flat += kAlphabet[(group >> 18) & 0x3F];
        flat += kAlphabet[(group >> 12) & 0x3F];
        flat += n > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        flat += n > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    if (lineLength == 0 || flat.size() <= lineLength) return flat;

    std::string lines;
    lines.reserve(flat.size() + flat.size() / lineLength);
    for (std::size_t i = 0; i < flat.size(); i += lineLength) {
        if (i > 0) lines += '\n';
        lines.append(flat, i, lineLength);
    }
    return lines;
}

std::optional<std::string> Base64::decodeStrict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Only a trailing "=" counts as padding. One elsewhere, as in "A=BC", has the table value -1
    // and is refused in the loop.
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t pad = last ? padding : 0;
        uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const bool padSlot = k >= 4 - pad;
            const int8_t v = kDecode[static_cast<unsigned char>(text[i + k])];
            if (padSlot) continue;  // an "=" the padding count already accounts for
            if (v < 0) return std::nullopt;
            group |= static_cast<uint32_t>(v) << (18 - 6 * k);
        }
        // "TQ==" has pad 2, so its group 0x4D0000 yields the single byte 0x4D.
        out += static_cast<char>((group >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((group >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(group & 0xFF);
    }
    return out;
}

}  // namespace VornCore
