#include "core/compliance/ComplianceConstants.h"

#include <mutex>
#include <optional>

#include "core/configProvider/VornSettings.h"
#include "core/utils/BoundaryGuard.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
constexpr const char* kTag = "vorn.complianceConstants";

std::mutex gMutex;
// Unset until first written: the default template id is then read from the settings, so a
// setting given before the first use takes effect.
VornPlatform::NoDestructor<std::optional<std::string>> gMarketingDps;          // guarded by gMutex
PlatformUsercentricsLoggerLevel gLog = PlatformUsercentricsLoggerLevel::NONE;  // guarded by gMutex
}  // namespace

void ComplianceConstants::load(const std::string& id) noexcept {
    guardBoundary(kTag, "load", [&] {
        const auto ids = VornSettings::consentPlatformIds();
        const auto is = [&](const std::string& known) { return !known.empty() && id == known; };
        std::lock_guard lock(gMutex);
        if (is(ids.configIdA1) || is(ids.configIdA2)) {
            *gMarketingDps = ids.dpsGroupA;
            gLog = PlatformUsercentricsLoggerLevel::DEBUG;
        } else if (is(ids.configIdB1) || is(ids.configIdB2)) {
            *gMarketingDps = ids.dpsGroupB;
        }
    });
}

std::string ComplianceConstants::MARKETING_DPS() noexcept {
    return guardBoundary(kTag, "MARKETING_DPS", std::string(), [] {
        {
            std::lock_guard lock(gMutex);
            if (*gMarketingDps) return **gMarketingDps;
        }
        return VornSettings::consentPlatformIds().dpsDefault;
    });
}

void ComplianceConstants::setMARKETING_DPS(const std::string& value) noexcept {
    guardBoundary(kTag, "setMARKETING_DPS", [&] {
        std::lock_guard lock(gMutex);
        *gMarketingDps = value;
    });
}

PlatformUsercentricsLoggerLevel ComplianceConstants::USERCENTRIC_LOG() noexcept {
    std::lock_guard lock(gMutex);
    return gLog;
}

void ComplianceConstants::setUSERCENTRIC_LOG(PlatformUsercentricsLoggerLevel value) noexcept {
    std::lock_guard lock(gMutex);
    gLog = value;
}

}  // namespace VornCore
