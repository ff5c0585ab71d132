#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/ThreadRules.h"

namespace VornTest {

// Test controls of the platform stand-ins, installed by a scoped object that puts back what was
// there when it goes out of scope, so a test (or one block of it) cannot leak a control into the
// next:
//
//   {
//       VornTest::ScopedClock clock(1'700'000'000'000);   // a fixed wall clock
//       clock.advanceSeconds(16);
//       ...
//   }                                                      // the previous clock again

// A fixed wall clock in milliseconds since 1970.
class ScopedClock {
  public:
    explicit ScopedClock(int64_t ms);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

    void setMs(int64_t ms);
    void setSeconds(int64_t seconds) { setMs(seconds * 1000); }
    void advanceMs(int64_t delta);
    void advanceSeconds(int64_t delta) { advanceMs(delta * 1000); }

  private:
    std::optional<int64_t> previous_;
};

// Another app sandbox root (created if missing).
class ScopedAppRoot {
  public:
    explicit ScopedAppRoot(const std::string& root);
    ~ScopedAppRoot();
    ScopedAppRoot(const ScopedAppRoot&) = delete;
    ScopedAppRoot& operator=(const ScopedAppRoot&) = delete;

  private:
    std::string previous_;
};

// The network setting the SDK reads (whether the cellular network may be used).
class ScopedNetworkAccess {
  public:
    explicit ScopedNetworkAccess(bool allowed);
    ~ScopedNetworkAccess();
    ScopedNetworkAccess(const ScopedNetworkAccess&) = delete;
    ScopedNetworkAccess& operator=(const ScopedNetworkAccess&) = delete;

  private:
    bool previous_;
};

// The mode of the threading-rule checks (abort, or report once per call site and go on).
class ScopedThreadRuleMode {
  public:
    explicit ScopedThreadRuleMode(VornCore::ThreadRuleMode mode);
    ~ScopedThreadRuleMode();
    ScopedThreadRuleMode(const ScopedThreadRuleMode&) = delete;
    ScopedThreadRuleMode& operator=(const ScopedThreadRuleMode&) = delete;

  private:
    VornCore::ThreadRuleMode previous_;
};

}  // namespace VornTest
