#include "core/configProvider/VornSettings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/utils/BoundaryGuard.h"

namespace VornCore {
namespace {
struct Slot {
    std::optional<std::string> value;
};
std::mutex gMutex;
Slot gConfigBase, gTrackingBase, gKeyTable;                   // guarded by gMutex
std::optional<VornSettings::ConsentPlatformIds> gConsentIds;  // guarded by gMutex
std::optional<size_t> gMaxResponseBytes;                      // guarded by gMutex

std::string read(const Slot& slot, const char* envName, const char* fallback) noexcept {
    return guardBoundary("vorn", "VornSettings", std::string(), [&] {
        {
            std::lock_guard lock(gMutex);
            if (slot.value) return *slot.value;
        }
        if (const char* v = std::getenv(envName); v && *v) return std::string(v);
        return std::string(fallback);
    });
}
void write(Slot& slot, const std::string& value) noexcept {
    guardBoundary("vorn", "VornSettings", [&] {
        std::lock_guard lock(gMutex);
        slot.value = value;
    });
}
}  // namespace

std::string VornSettings::configServerBase() noexcept {
    return read(gConfigBase, "VORN_CONFIG_SERVER_BASE", VORN_DEFAULT_CONFIG_SERVER_BASE);
}
void VornSettings::setConfigServerBase(const std::string& url) noexcept {
    write(gConfigBase, url);
}

std::string VornSettings::trackingServerBase() noexcept {
    return read(gTrackingBase, "VORN_TRACKING_SERVER_BASE", VORN_DEFAULT_TRACKING_SERVER_BASE);
}
void VornSettings::setTrackingServerBase(const std::string& url) noexcept {
    write(gTrackingBase, url);
}

size_t VornSettings::maxResponseBytes() noexcept {
    {
        std::lock_guard lock(gMutex);
        if (gMaxResponseBytes) return *gMaxResponseBytes;
    }
    if (const char* v = std::getenv("VORN_MAX_RESPONSE_BYTES"); v && *v) {
        size_t bytes = 0;
        const char* end = v + std::strlen(v);
        auto [rest, ec] = std::from_chars(v, end, bytes);
        if (ec == std::errc() && rest == end && bytes > 0) return bytes;
    }
    return VORN_DEFAULT_MAX_RESPONSE_BYTES;
}
void VornSettings::setMaxResponseBytes(size_t bytes) noexcept {
    if (bytes == 0) return;
    std::lock_guard lock(gMutex);
    gMaxResponseBytes = bytes;
}

std::string VornSettings::keyTablePath() noexcept {
    return read(gKeyTable, "VORN_KEY_TABLE", "");
}
void VornSettings::setKeyTablePath(const std::string& path) noexcept {
    write(gKeyTable, path);
}

VornSettings::ConsentPlatformIds VornSettings::consentPlatformIds() noexcept {
    return guardBoundary("vorn", "VornSettings", ConsentPlatformIds{}, [] {
        {
            std::lock_guard lock(gMutex);
            if (gConsentIds) return *gConsentIds;
        }
        const auto env = [](const char* name) {
            const char* v = std::getenv(name);
            return std::string(v ? v : "");
        };
        return ConsentPlatformIds{env("VORN_CONSENT_DPS_GROUP_A"),  env("VORN_CONSENT_CONFIG_ID_A1"),
                                  env("VORN_CONSENT_CONFIG_ID_A2"), env("VORN_CONSENT_DPS_GROUP_B"),
                                  env("VORN_CONSENT_CONFIG_ID_B1"), env("VORN_CONSENT_CONFIG_ID_B2"),
                                  env("VORN_CONSENT_DPS_DEFAULT")};
    });
}
void VornSettings::setConsentPlatformIds(const ConsentPlatformIds& ids) noexcept {
    guardBoundary("vorn", "VornSettings", [&] {
        std::lock_guard lock(gMutex);
        gConsentIds = ids;
    });
}

}  // namespace VornCore
