#pragma once

#include <functional>
#include <type_traits>

#include "dispatch/Executors.h"

namespace VornCore {

// The serial executor of all tracking-database work: one block at a time, in the order in which
// blocks were posted, on a thread of its own (a burst keeps it busy for long stretches, and its
// blocks then run warm on one core). One per process, made on first use and never shut down; each
// block sees what the blocks before it wrote.
//
// No block may wait for the main thread: the main thread itself waits on this executor (the
// last-events text), so a block hands main-thread work over as a continuation instead.
class TrackingDbDispatcher {
  public:
    static VornPlatform::SerialExecutor& trackingDbDispatcher();

    // Queues `block` (fire and forget).
    static void withDb(std::function<void()> block) { trackingDbDispatcher().post(std::move(block)); }

    // Queues `block` and waits for its result. Never call it from a background-pool task (the
    // executor runs on that pool); from inside the executor it runs `block` at once.
    template <class F>
    static auto withDbAndWait(F&& block) -> std::invoke_result_t<F> {
        return trackingDbDispatcher().postAndWait(std::forward<F>(block));
    }
};

}  // namespace VornCore
