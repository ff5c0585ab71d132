#pragma once

#include <functional>

#include "VornExport.h"

namespace VornCore {

// Fire-and-forget task launch on the background pool, the I/O pool (at most 64 at once) or the
// main thread's queue. The block never runs inside the call, not even on the main thread; the
// caller keeps no handle, so a launched task can be neither awaited nor cancelled. A failure that
// escapes the block is logged at error level ("Task failed: <kind>: <message>", tag "vorn") and
// ends that task alone; the worker goes on with the next one.
class VORN_CORE_API CoRoutineHelper {
  public:
    static void runInCoRoutine(std::function<void()> block) noexcept;
    static void runInCoRoutineIO(std::function<void()> block) noexcept;
    static void runInCoRoutineMain(std::function<void()> block) noexcept;
};

}  // namespace VornCore
