#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

namespace VornCore {

// Reads a decimal integer of type T as the tracking server and the host write them: an optional
// "+" or "-", then at least one digit and nothing else, within T's range. Anything else (blanks,
// a fraction, hexadecimal, an empty text) gives nullopt.
template <class T>
std::optional<T> parseDecimal(std::string_view text) noexcept {
    static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
    std::string_view digits = text;
    const bool plus = !digits.empty() && digits.front() == '+';
    if (!digits.empty() && (plus || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char ch : digits)
        if (ch < '0' || ch > '9') return std::nullopt;
    // from_chars takes a leading "-" but no "+".
    const std::string_view number = plus ? digits : text;
    T value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

}  // namespace VornCore
