/*
 * Parses JSON within a depth limit, reads numbers strictly from JSON values or from text, and
 * renders values as plain text. The number readers accept a whole text or nothing, so a trailing
 * character is a refusal and not a partial result. They report bad text by an empty optional,
 * while parseBounded and toInt32 throw. The functions keep no state between calls.
 */
#include "core/vitals/track/TrFilterJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace VornCore {

nlohmann::json TrFilterJson::parseBounded(std::string_view text, int maxDepth) {
    // A refused value is merely left out of the result, without an error, so the flag is what
    // turns the omission into a failure.
    bool tooDeep = false;
    // The callback sees every value with its depth; refusing the deep ones keeps them (and their
    // children) from being built at all, so a hostile document costs no more than its length.
    nlohmann::json::parser_callback_t keepShallow = [&](int depth, nlohmann::json::parse_event_t,
                                                        nlohmann::json&) {
        // The root has depth 0. With a limit of 1, [[]] passes because the inner list is at depth
        // 1, while the 1 in [[1]] is at depth 2 and is refused.
        if (depth > maxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), keepShallow);
    if (tooDeep) {
        throw std::invalid_argument("JSON nests deeper than " + std::to_string(maxDepth) + " levels");
    }
    return parsed;
}

bool TrFilterJson::isInt32(const nlohmann::json& v) noexcept {
    // Unsigned comes first because is_number_integer is also true for unsigned values, and a huge
    // one read as int64_t would wrap: 18446744073709551615 would look like -1.
    if (v.is_number_unsigned()) {
        return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
    }
    // Floating-point values end here, even whole ones such as 5.0.
    return false;
}

int32_t TrFilterJson::toInt32(const nlohmann::json& v) {
    if (!isInt32(v)) throw std::invalid_argument("not a 32-bit integer: " + valueText(v));
    return v.is_number_unsigned() ? static_cast<int32_t>(v.get<uint64_t>())
                                  : static_cast<int32_t>(v.get<int64_t>());
}

std::optional<int32_t> TrFilterJson::parseInt32(std::string_view text) noexcept {
    // from_chars takes a leading minus but no plus, so the plus is removed by hand; the check
    // after it keeps "+-5" from reading as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12a", and the error code refuses 2147483648, which is one past the
    // range.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<float> TrFilterJson::parseFloat(std::string_view text) noexcept {
    // Screen the grammar first: from_chars would also take "inf", "nan" and hexadecimal forms.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" are numbers but "." is
    // not.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    std::string_view body = text;
    if (body.front() == '+') body.remove_prefix(1);
    float value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // The end is checked before the error code because an out-of-range number is still consumed
    // whole and gets its own treatment below.
    if (end != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the float range: overflow reads as infinity, underflow as zero, as a decimal
        // reader of 32-bit floats gives them.
        const bool negative = text.front() == '-';
        // The wider double tells the two cases apart: "1e39" is at least 1 and overflowed, "1e-50"
        // is below 1 and underflowed. The copy supplies the terminating null that strtod needs.
        const bool huge = std::abs(std::strtod(std::string(body).c_str(), nullptr)) >= 1.0;
        if (huge)
            return negative ? -std::numeric_limits<float>::infinity()
                            : std::numeric_limits<float>::infinity();
        return negative ? -0.0f : 0.0f;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

std::string TrFilterJson::numberText(double d) {
    // Special values are handled first, since to_chars would write "nan" or "inf" and the suffix
    // step would then add ".0".
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string text(buf, ec == std::errc() ? end : buf);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Recurses into lists and maps, so its stack use follows the value's nesting. Map keys come out
// sorted: {"b":1,"a":[true,null]} gives "{a=[true, null], b=1}". Strings carry no quotes, so the
// text "1" and the number 1 look alike.
std::string TrFilterJson::valueText(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::string:
            return v.get_ref<const std::string&>();
        case nlohmann::json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::number_integer:
            return std::to_string(v.get<int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return std::to_string(v.get<uint64_t>());
        case nlohmann::json::value_t::number_float:
            return numberText(v.get<double>());
        case nlohmann::json::value_t::array: {
            std::string out = "[";
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ", ";
                first = false;
                out += valueText(e);
            }
            return out + "]";
        }
        case nlohmann::json::value_t::object: {
            std::string out = "{";
            bool first = true;
            for (const auto& [key, e] : v.items()) {
                if (!first) out += ", ";
                first = false;
                out += key + "=" + valueText(e);
            }
            return out + "}";
        }
        default:
            return "null";
    }
}

}  // namespace VornCore
