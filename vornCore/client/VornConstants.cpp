#include "client/VornConstants.h"

#include <atomic>

#include "core/configProvider/VornSettings.h"
#include "core/utils/logger/LoggerConstants.h"

namespace VornCore {
namespace {
// true while the staging environment is in force.
std::atomic<bool> gStaging{false};
}  // namespace

VornConstants::VornConstants() = default;

void VornConstants::load(const std::string& env) {
    if (env == STAGING_ENV) {
        gStaging.store(true);
    } else if (env == PROD_ENV) {
        gStaging.store(false);
    }
    LoggerConstants::setLogLevel(env);
}

bool VornConstants::isProd() const { return !gStaging.load(); }
bool VornConstants::isStaging() { return gStaging.load(); }
std::string VornConstants::getEnvString() { return isStaging() ? "staging" : "prod"; }
std::string VornConstants::ENV() { return isStaging() ? STAGING_ENV : PROD_ENV; }
std::string VornConstants::MISC_WEB_SERVER_BASE() { return VornSettings::configServerBase(); }

}  // namespace VornCore
