#pragma once

#include "VornExport.h"

namespace VornCore {

// Whether the app is paused: one process-wide flag, true at process start, cleared by the host's
// app-resume entry and set by its app-pause entry. Nothing in the core reads it.
class VORN_CORE_API BridgeAppStateUtils {
  public:
    BridgeAppStateUtils() noexcept = default;

    static void onPause() noexcept;
    static void onResume() noexcept;
    static bool getIsAppPaused() noexcept;
};

}  // namespace VornCore
