#pragma once

#include <functional>

#include "VornExport.h"

namespace VornCore {

// Fire-and-forget task launch on the background pool, the I/O pool (at most 64 at once) or the
// main thread's queue. The block never runs inside the call, not even on the main thread, and a
// failure that escapes it is logged at error level and ends that task alone.
class VORN_CORE_API CoRoutineHelper {
public:
    static void runInCoRoutine(std::function<void()> block);
    static void runInCoRoutineIO(std::function<void()> block);
    static void runInCoRoutineMain(std::function<void()> block);
};

}  // namespace VornCore
