#pragma once

// Clang's thread-safety annotations (checked by -Wthread-safety; empty for other compilers) and a
// mutex that carries them, so that the compiler checks which lock guards which member. The
// platform stand-ins use them directly; the core has them as VornCore::Mutex / MutexLock
// (vornCore/core/utils/ThreadAnnotations.h):
//
//   class Store {
//       mutable VornPlatform::Mutex mutex_;
//       std::vector<Row> rows_ VORN_GUARDED_BY(mutex_);
//       void appendLocked(Row r) VORN_REQUIRES(mutex_);
//     public:
//       void append(Row r) { VornPlatform::MutexLock lock(mutex_); appendLocked(std::move(r)); }
//   };

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define VORN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VORN_THREAD_ANNOTATION(x)
#endif

#define VORN_CAPABILITY(x) VORN_THREAD_ANNOTATION(capability(x))
#define VORN_SCOPED_CAPABILITY VORN_THREAD_ANNOTATION(scoped_lockable)
#define VORN_GUARDED_BY(x) VORN_THREAD_ANNOTATION(guarded_by(x))
#define VORN_PT_GUARDED_BY(x) VORN_THREAD_ANNOTATION(pt_guarded_by(x))
#define VORN_REQUIRES(...) VORN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VORN_EXCLUDES(...) VORN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VORN_ACQUIRE(...) VORN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VORN_RELEASE(...) VORN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VORN_ASSERT_CAPABILITY(x) VORN_THREAD_ANNOTATION(assert_capability(x))
#define VORN_NO_THREAD_SAFETY_ANALYSIS VORN_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace VornPlatform {

// std::mutex with the annotations above.
class VORN_CAPABILITY("mutex") Mutex {
  public:
    void lock() VORN_ACQUIRE() { m_.lock(); }
    void unlock() VORN_RELEASE() { m_.unlock(); }
    // Tells the analysis that the caller holds the lock (for code it cannot follow).
    void assertHeld() const VORN_ASSERT_CAPABILITY(this) {}
    std::mutex& native() { return m_; }

  private:
    std::mutex m_;
};

// Holds a Mutex for its scope (std::lock_guard with the annotations).
class VORN_SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Mutex& mu) VORN_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
    ~MutexLock() VORN_RELEASE() { mu_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

  private:
    Mutex& mu_;
};

}  // namespace VornPlatform
