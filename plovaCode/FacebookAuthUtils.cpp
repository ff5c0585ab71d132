/*
 * Gives the time in whole seconds and tests a permission list for publishing rights, without state
 * and without letting an exception out.
 */
#include "FacebookAuthUtils.h"

#include <algorithm>

#include "clock/Clock.h"

namespace PlovaCode {

int64_t FacebookAuthUtils::getCurrentTimeStampSeconds() noexcept {
    try {
        // Integer division drops the milliseconds, so 1999 becomes 1.
        return VornPlatform::Clock::nowMs() / 1000;
    } catch (...) {
        return 0;
    }
}

bool FacebookAuthUtils::hasPublishPermissions(const std::vector<std::string>& permissions) noexcept {
    return std::any_of(permissions.begin(), permissions.end(), [](const std::string& p) {
        return p == "publish_actions" || p == "publish_pages" || p == "manage_pages";
    });
}

}  // namespace PlovaCode
