#pragma once

#include <cstdint>

#include "VornExport.h"

namespace VornCore {

// The network check made before every request, download, sync and immediate send. It reads the
// shared HTTP session's cellular-access setting (VornPlatform::NetworkSettings) and reuses the
// answer for NetworkUtils::checkInterval() seconds. It does not probe the network: an offline
// device answers true, and its requests then fail in the transport. Any thread.
VORN_CORE_API bool hasNetworkAccess() noexcept;

class VORN_CORE_API NetworkUtils {
  public:
    NetworkUtils() noexcept;

    // hasNetworkAccess().
    static bool hasNetworkConnectivity() noexcept;

    // The three process-wide values of the check, each read and written atomically. The host may
    // change them at any time; a new interval applies from the next check.
    // Seconds during which the last answer is reused (5).
    static int64_t checkInterval() noexcept;
    static void setCheckInterval(int64_t seconds) noexcept;
    // Time of the last platform query, whole seconds since 1970 (0: never asked).
    static int64_t lastNetworkCheck() noexcept;
    static void setLastNetworkCheck(int64_t seconds) noexcept;
    // The last answer (false until the first query).
    static bool userIsNetworkConnected() noexcept;
    static void setUserIsNetworkConnected(bool connected) noexcept;
};

}  // namespace VornCore
