/*
 * Keeps the environment choice in one process-wide flag, so a load() through one instance changes
 * what the others and the static getters report.
 */
#include "client/VornConstants.h"

#include <atomic>

#include "core/configProvider/VornSettings.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/logger/LoggerConstants.h"

namespace VornCore {
namespace {
// true while the staging environment is in force.
std::atomic<bool> gStaging{false};
}  // namespace

VornConstants::VornConstants() noexcept = default;

void VornConstants::load(const std::string& env) noexcept {
    // Only the full names match: after "vorn_staging", a load("prod") leaves staging in force.
    if (env == STAGING_ENV) {
        gStaging.store(true);
    } else if (env == PROD_ENV) {
        gStaging.store(false);
    }
    // Gets the raw name even when it matched neither constant and the flag stayed as it was.
    LoggerConstants::setLogLevel(env);
}

bool VornConstants::isProd() const noexcept {
    return !gStaging.load();
}
bool VornConstants::isStaging() noexcept {
    return gStaging.load();
}
// The texts below are short enough to need no allocation.
std::string VornConstants::getEnvString() noexcept {
    return isStaging() ? "staging" : "prod";
}
std::string VornConstants::ENV() noexcept {
    return isStaging() ? STAGING_ENV : PROD_ENV;
}
std::string VornConstants::MISC_WEB_SERVER_BASE() noexcept {
    return guardBoundary("vorn", "MISC_WEB_SERVER_BASE", std::string(),
                         [] { return VornSettings::configServerBase(); });
}

}  // namespace VornCore
