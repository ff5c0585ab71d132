#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "VornExport.h"

namespace VornCore {

// A point in time as the platform's date object: milliseconds since 1970-01-01T00:00:00Z.
using VornDate = std::chrono::sys_time<std::chrono::milliseconds>;

// Whole seconds since 1970 from the wall clock (VornPlatform::Clock), fraction dropped. The time
// base of every time the core stores or compares.
VORN_CORE_API int64_t getCurrentTimeStamp() noexcept;
// The same instant in whole milliseconds.
VORN_CORE_API int64_t getCurrentTimeStampMs() noexcept;
// Seconds east of GMT of the system time zone now (daylight saving included).
VORN_CORE_API int32_t getClientTimezoneOffset() noexcept;
// Parses "yyyy-MM-dd'T'HH:mm:ss'Z'" (the Z a literal letter) as a UTC time; any other text
// gives the current time. Never fails.
VORN_CORE_API VornDate parseDateAndTime(std::string_view dateTimeString) noexcept;

// The class-level forms of the time operations (note the other spelling: Timestamp, TimeZone).
class VORN_CORE_API TimeUtils {
  public:
    static int32_t getClientTimeZoneOffset() noexcept;
    static int64_t getCurrentTimestamp() noexcept;
    static int64_t getCurrentTimestampMs() noexcept;
    static VornDate parseDateTime(std::string_view dateTimeString) noexcept;
};

}  // namespace VornCore
