/*
 * Reads the wall clock and the zone offset from VornPlatform::Clock and turns one fixed date
 * pattern into a VornDate. The free functions do the work and the TimeUtils methods forward to
 * them. Parsing goes from a shape check to the digit fields and then the calendar check, and a
 * refusal at any stage makes parseDateAndTime answer with the current time. A caller therefore
 * cannot tell a refused text from a date that is now.
 */
#include "core/utils/TimeUtils.h"

#include <charconv>

#include "clock/Clock.h"

namespace VornCore {
namespace {

// Reads exactly `width` decimal digits at `pos`.
bool readDigits(std::string_view text, size_t pos, size_t width, int& out) {
    if (pos + width > text.size()) return false;
    for (size_t i = pos; i < pos + width; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // from_chars alone would take a leading minus sign, so "-123" would pass as a year; the digit
    // loop above rules that out.
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + width, out);
    return ec == std::errc() && end == text.data() + pos + width;
}

// The fixed pattern yyyy-MM-dd'T'HH:mm:ss'Z', read as UTC; the whole text must match.
bool parseFixedPattern(std::string_view text, VornDate& out) {
    using namespace std::chrono;
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    // Equal length comes first because the loop below indexes text by the positions of kShape.
    if (text.size() != kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] != 'd' && text[i] != kShape[i]) return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, 0, 4, y) || !readDigits(text, 5, 2, mo) || !readDigits(text, 8, 2, d) ||
        !readDigits(text, 11, 2, h) || !readDigits(text, 14, 2, mi) || !readDigits(text, 17, 2, s))
        return false;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // The calendar check refuses days such as 2023-02-29, and a leap second written as :60 is
    // refused too.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return false;
    out = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
    return true;
}

}  // namespace

int64_t getCurrentTimeStamp() noexcept {
    // Integer division truncates toward zero, as the fraction is dropped.
    return VornPlatform::Clock::nowMs() / 1000;
}

int64_t getCurrentTimeStampMs() noexcept {
    return VornPlatform::Clock::nowMs();
}

int32_t getClientTimezoneOffset() noexcept {
    return VornPlatform::Clock::timezoneOffsetSeconds();
}

VornDate parseDateAndTime(std::string_view dateTimeString) noexcept {
    VornDate parsed{};
    if (parseFixedPattern(dateTimeString, parsed)) return parsed;
    return VornDate{std::chrono::milliseconds{getCurrentTimeStampMs()}};
}

int32_t TimeUtils::getClientTimeZoneOffset() noexcept {
    return getClientTimezoneOffset();
}
int64_t TimeUtils::getCurrentTimestamp() noexcept {
    return getCurrentTimeStamp();
}
int64_t TimeUtils::getCurrentTimestampMs() noexcept {
    return getCurrentTimeStampMs();
}
VornDate TimeUtils::parseDateTime(std::string_view dateTimeString) noexcept {
    return parseDateAndTime(dateTimeString);
}

}  // namespace VornCore
