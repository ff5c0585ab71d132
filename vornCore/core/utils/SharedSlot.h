#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "core/utils/ThreadAnnotations.h"

namespace VornCore {

// One shared reference that threads read and replace as a whole: a reader gets either the old or
// the new object, never a torn one. Used in place of std::atomic<std::shared_ptr<T>>, whose
// implementation in the toolchain's standard library the thread sanitizer cannot follow. The lock
// is held only to copy or swap the pointer; an object released by store() is destroyed after it.
// Constant-initialised, so it can be a global read during static initialisation (held in a
// VornPlatform::NoDestructor, so that it stays readable while the process exits).
template <class T>
class SharedSlot {
  public:
    constexpr SharedSlot() noexcept = default;
    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;

    std::shared_ptr<T> load() const noexcept {
        MutexLock lock(mutex_);
        return value_;
    }

    void store(std::shared_ptr<T> value) noexcept { exchange(std::move(value)); }

    // Stores `value` and hands back what was held.
    std::shared_ptr<T> exchange(std::shared_ptr<T> value) noexcept {
        MutexLock lock(mutex_);
        value_.swap(value);
        return value;
    }

  private:
    mutable Mutex mutex_;
    std::shared_ptr<T> value_ VORN_GUARDED_BY(mutex_);
};

}  // namespace VornCore
