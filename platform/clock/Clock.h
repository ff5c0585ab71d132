#pragma once

#include <cstdint>
#include <optional>

namespace VornPlatform {

// The wall clock (not a monotonic clock: setting the device clock moves it) and the time zone.
class Clock {
  public:
    // Milliseconds since 1970-01-01T00:00:00Z.
    static int64_t nowMs();
    // Seconds east of GMT of the system time zone now (daylight saving included).
    static int32_t timezoneOffsetSeconds();

    // Test control: a fixed wall clock in milliseconds (nullopt restores the system clock).
    static void setOverrideMs(std::optional<int64_t> ms);
    // The fixed wall clock in force, nullopt when the system clock runs.
    static std::optional<int64_t> overrideMs();
    // Test control: advances an overridden clock.
    static void advanceMs(int64_t delta);
    // Test control: a fixed time-zone offset (nullopt restores the system zone).
    static void setTimezoneOverride(std::optional<int32_t> secondsEast);
};

}  // namespace VornPlatform
