#include "core/utils/JavaHash.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "core/utils/Utf8.h"

namespace VornCore {

int32_t javaStringHash(std::string_view s) noexcept {
    std::u16string units;
    try {
        units = Utf8::toUtf16(s);
    } catch (...) {
        return 0;  // out of memory: a valid, if poor, hash
    }
    uint32_t h = 0;  // unsigned: the wrap of Java's int arithmetic without undefined behaviour
    for (char16_t unit : units) h = 31 * h + unit;
    return static_cast<int32_t>(h);
}

int32_t javaLongHash(int64_t v) noexcept {
    const auto u = static_cast<uint64_t>(v);
    return static_cast<int32_t>(static_cast<uint32_t>(u ^ (u >> 32)));
}

int32_t javaDoubleHash(double v) noexcept {
    if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
    return javaLongHash(std::bit_cast<int64_t>(v));
}

}  // namespace VornCore
