/*
 * Maps a consent configuration identifier to a marketing template id and a log level, both held
 * process-wide under one mutex. load() picks them by comparing the identifier with the settings,
 * the setters overwrite them directly, and the getters return copies.
 */
#include "core/compliance/ComplianceConstants.h"

#include <optional>

#include "core/configProvider/VornSettings.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/logger/ModuleLogger.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
constexpr ModuleLogger kLog{"vorn.complianceConstants"};

Mutex gMutex;
// Unset until first written: the default template id is then read from the settings, so a
// setting given before the first use takes effect.
VornPlatform::NoDestructor<std::optional<std::string>> gMarketingDps VORN_GUARDED_BY(gMutex);
PlatformUsercentricsLoggerLevel gLog VORN_GUARDED_BY(gMutex) = PlatformUsercentricsLoggerLevel::NONE;
}  // namespace

void ComplianceConstants::load(const std::string& id) noexcept {
    guardBoundary(kLog.tag(), "load", [&] {
        // Read before taking gMutex, so settings code does not run under this lock.
        const auto ids = VornSettings::consentPlatformIds();
        // An empty known identifier matches nothing; otherwise load("") would select a group whose
        // identifier is not configured.
        const auto is = [&](const std::string& known) { return !known.empty() && id == known; };
        MutexLock lock(gMutex);
        // Group A is tested first and wins if an identifier is listed in both groups.
        if (is(ids.configIdA1) || is(ids.configIdA2)) {
            *gMarketingDps = ids.dpsGroupA;
            gLog = PlatformUsercentricsLoggerLevel::DEBUG;
        } else if (is(ids.configIdB1) || is(ids.configIdB2)) {
            *gMarketingDps = ids.dpsGroupB;
        }
    });
}

std::string ComplianceConstants::MARKETING_DPS() noexcept {
    return guardBoundary(kLog.tag(), "MARKETING_DPS", std::string(), [] {
        {
            MutexLock lock(gMutex);
            if (*gMarketingDps) return **gMarketingDps;
        }
        // Not stored in gMarketingDps, so later calls ask the settings again until load() or the
        // setter writes a value.
        return VornSettings::consentPlatformIds().dpsDefault;
    });
}

void ComplianceConstants::setMARKETING_DPS(const std::string& value) noexcept {
    guardBoundary(kLog.tag(), "setMARKETING_DPS", [&] {
        MutexLock lock(gMutex);
        *gMarketingDps = value;
    });
}

PlatformUsercentricsLoggerLevel ComplianceConstants::USERCENTRIC_LOG() noexcept {
    MutexLock lock(gMutex);
    return gLog;
}

void ComplianceConstants::setUSERCENTRIC_LOG(PlatformUsercentricsLoggerLevel value) noexcept {
    MutexLock lock(gMutex);
    gLog = value;
}

}  // namespace VornCore
