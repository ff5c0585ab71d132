#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace VornCore {

// Strict readers of numbers written as text by the SDK's files and servers: the whole text must
// be the number, with no blanks around it. Each answers nullopt for anything else.

// An optional leading '+' or '-', then decimal digits only, within the signed 32-bit range.
std::optional<int32_t> parseInt32Strict(std::string_view text) noexcept;
// The same within the signed 64-bit range.
std::optional<int64_t> parseInt64Strict(std::string_view text) noexcept;
// An optional sign, digits with an optional fraction ("1.5", "1.", ".5") and an optional exponent
// ("1e3", "2.5E-4"); no hexadecimal form, no "inf" or "nan"; the value must be finite.
std::optional<double> parseDecimalStrict(std::string_view text) noexcept;
// `value` when it fits in 32 bits.
std::optional<int32_t> narrowToInt32(int64_t value) noexcept;

}  // namespace VornCore
