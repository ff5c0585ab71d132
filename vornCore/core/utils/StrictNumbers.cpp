#include "core/utils/StrictNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace VornCore {
namespace {

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// from_chars takes no leading '+'; the sign is checked here and the rest must be digits only.
template <class T>
std::optional<T> parseInteger(std::string_view text) noexcept {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
    }
    // Parse with the sign attached so that the most negative value is in range.
    std::string signedText;
    try {
        signedText.reserve(digits.size() + 1);
        if (negative) signedText.push_back('-');
        signedText.append(digits);
    } catch (...) {
        return std::nullopt;
    }
    T value{};
    const char* end = signedText.data() + signedText.size();
    const auto result = std::from_chars(signedText.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int32_t> parseInt32Strict(std::string_view text) noexcept {
    return parseInteger<int32_t>(text);
}

std::optional<int64_t> parseInt64Strict(std::string_view text) noexcept {
    return parseInteger<int64_t>(text);
}

std::optional<double> parseDecimalStrict(std::string_view text) noexcept {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && isDigit(text[i])) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < n && isDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    // The shape is checked above; from_chars reads the value (it takes no leading '+').
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ptr != body.data() + body.size()) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when out of range; strtod tells an underflow (a
        // finite value near zero, kept) from an overflow (infinite, refused).
        try {
            const std::string copy(body);
            value = std::strtod(copy.c_str(), nullptr);
        } catch (...) {
            return std::nullopt;
        }
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int32_t> narrowToInt32(int64_t value) noexcept {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace VornCore
