#pragma once

namespace VornPlatform {

// The shared HTTP session's configuration, as far as the SDK reads it: whether the cellular
// network may be used. A platform without such a setting answers true.
class NetworkSettings {
  public:
    static bool allowsCellularAccess();
    // Test control / host setting.
    static void setAllowsCellularAccess(bool allowed);
    // Number of times allowsCellularAccess() was asked (lets tests see the caching above it).
    static long queryCount();
};

}  // namespace VornPlatform
