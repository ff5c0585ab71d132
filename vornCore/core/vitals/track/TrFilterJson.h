#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace VornCore {

// JSON helpers shared by the sampling filter's two readers (the downloaded configuration and the
// state file). Both read text that comes from outside the process, so every parse is bounded in
// nesting depth: no value deeper than the limit is ever built, and a deeper document is rejected.
class TrFilterJson {
  public:
    // Deep enough for either document (the deepest use is four levels), shallow enough that the
    // recursive walks over a parsed value stay far from the stack's end.
    static constexpr int MAX_DEPTH = 64;

    // Parses `text`; fails with nlohmann::json::parse_error on bad JSON and with
    // std::invalid_argument when the document nests deeper than `maxDepth`.
    static nlohmann::json parseBounded(std::string_view text, int maxDepth = MAX_DEPTH);

    // True for a JSON integer within the 32-bit signed range.
    static bool isInt32(const nlohmann::json& v) noexcept;
    // The value of an isInt32 value.
    static int32_t toInt32(const nlohmann::json& v);

    // A decimal 32-bit signed integer: an optional sign and at least one digit, nothing else.
    static std::optional<int32_t> parseInt32(std::string_view text) noexcept;
    // A decimal number (optional sign, digits with an optional fraction, optional exponent) read
    // straight into a 32-bit float; nothing else is a number here ("nan", "inf", blanks).
    static std::optional<float> parseFloat(std::string_view text) noexcept;

    // The shortest decimal text that reads back as `d`, with ".0" appended when it would
    // otherwise carry neither a point nor an exponent (2.5 gives "2.5", 100 gives "100.0").
    static std::string numberText(double d);

    // The text form of a plain value (see TrackingFiltration::parseJsonValue): a string as it
    // stands, true/false, integers in decimal, other numbers by numberText, lists as
    // "[a, b]" and maps as "{k=v, k2=v2}".
    static std::string valueText(const nlohmann::json& v);
};

}  // namespace VornCore
