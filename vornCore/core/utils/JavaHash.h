#pragma once

#include <cstdint>
#include <string_view>

namespace VornCore {

// Hash codes by the Java rules, so that values hash as the servers and the other platforms of the
// SDK hash them: 32-bit arithmetic that wraps.

// Java's String.hashCode over the UTF-16 code units of the UTF-8 text `s`: h = 31 * h + unit.
// Characters outside the Basic Multilingual Plane count as their two surrogate units; bytes that
// are not UTF-8 count as U+FFFD each.
int32_t javaStringHash(std::string_view s) noexcept;

// Java's Long.hashCode: the two halves of the 64 bits, combined by exclusive or.
int32_t javaLongHash(int64_t v) noexcept;

// Java's Double.hashCode: javaLongHash of the bits of `v` (every NaN as the one canonical NaN).
int32_t javaDoubleHash(double v) noexcept;

// Java's Boolean.hashCode: 1231 for true, 1237 for false.
constexpr int32_t javaBooleanHash(bool v) noexcept {
    return v ? 1231 : 1237;
}

}  // namespace VornCore
