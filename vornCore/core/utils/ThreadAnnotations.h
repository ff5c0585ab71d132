#pragma once

// Clang's thread-safety annotations (checked by -Wthread-safety; empty for other compilers) and a
// mutex that carries them, so that the compiler checks which lock guards which member:
//
//   class Store {
//       mutable VornCore::Mutex mutex_;
//       std::vector<Row> rows_ VORN_GUARDED_BY(mutex_);
//       void appendLocked(Row r) VORN_REQUIRES(mutex_);
//     public:
//       void append(Row r) { VornCore::MutexLock lock(mutex_); appendLocked(std::move(r)); }
//   };
//
// The macros and the mutex are the platform's (sync/ThreadAnnotations.h), so that the stand-ins
// below the core check their locks the same way.

#include "sync/ThreadAnnotations.h"

namespace VornCore {

// std::mutex with the annotations.
using Mutex = VornPlatform::Mutex;
// Holds a Mutex for its scope (std::lock_guard with the annotations).
using MutexLock = VornPlatform::MutexLock;

}  // namespace VornCore
