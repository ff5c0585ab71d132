/*
 * Each class saves a process-wide setting in its constructor, replaces it, and writes the saved
 * value back in its destructor. Nested objects must therefore end in reverse order, as block scope
 * ensures.
 */
#include "ScopedControls.h"

#include "appdirs/AppDirectories.h"
#include "clock/Clock.h"
#include "network/NetworkSettings.h"

namespace VornTest {

using VornPlatform::AppDirectories;
using VornPlatform::Clock;
using VornPlatform::NetworkSettings;

// previous_ is read before the body overrides the clock; when no override was set it is empty, and
// restoring it removes the override.
ScopedClock::ScopedClock(int64_t ms) : previous_(Clock::overrideMs()) {
    Clock::setOverrideMs(ms);
}
ScopedClock::~ScopedClock() {
    Clock::setOverrideMs(previous_);
}
void ScopedClock::setMs(int64_t ms) {
    Clock::setOverrideMs(ms);
}
// Moves the shared clock and leaves previous_ alone, so restoring is unaffected.
void ScopedClock::advanceMs(int64_t delta) {
    Clock::advanceMs(delta);
}

ScopedAppRoot::ScopedAppRoot(const std::string& root) : previous_(AppDirectories::root()) {
    AppDirectories::setRoot(root);
}
ScopedAppRoot::~ScopedAppRoot() {
    AppDirectories::setRoot(previous_);
}

ScopedNetworkAccess::ScopedNetworkAccess(bool allowed) : previous_(NetworkSettings::allowsCellularAccess()) {
    NetworkSettings::setAllowsCellularAccess(allowed);
}
ScopedNetworkAccess::~ScopedNetworkAccess() {
    NetworkSettings::setAllowsCellularAccess(previous_);
}

ScopedThreadRuleMode::ScopedThreadRuleMode(VornCore::ThreadRuleMode mode)
    : previous_(VornCore::threadRuleMode()) {
    VornCore::setThreadRuleMode(mode);
}
ScopedThreadRuleMode::~ScopedThreadRuleMode() {
    VornCore::setThreadRuleMode(previous_);
}

}  // namespace VornTest
