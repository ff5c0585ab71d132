/*
 * Resolves the SDK's deployment settings at each call: a value set by the app, kept in globals
 * under one mutex, wins over the environment, which wins over the default. The text settings share
 * `read` and `write`, which pick their slot through a pointer to a member of Values. The byte
 * limit and the consent identifiers have their own slots and lookups. Environment values are not
 * stored, so a getter sees the variable as it is at that moment.
 */
#include "core/configProvider/VornSettings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadAnnotations.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
// The values set at run time; an absent one falls back to the environment, then the default.
struct Values {
    std::optional<std::string> configBase;
    std::optional<std::string> trackingBase;
    std::optional<std::string> keyTable;
};
using Field = std::optional<std::string> Values::*;
Mutex gMutex;
VornPlatform::NoDestructor<Values> gValues VORN_GUARDED_BY(gMutex);
VornPlatform::NoDestructor<std::optional<VornSettings::ConsentPlatformIds>> gConsentIds
    VORN_GUARDED_BY(gMutex);
VornPlatform::NoDestructor<std::optional<size_t>> gMaxResponseBytes VORN_GUARDED_BY(gMutex);

std::string read(Field field, const char* envName, const char* fallback) noexcept {
    return guardBoundary("vorn", "VornSettings", std::string(), [&] {
        {
            MutexLock lock(gMutex);
            // Presence decides, not content: after setConfigServerBase("") the getter returns ""
            // and consults neither the environment nor the default.
            if (const auto& value = (*gValues).*field) return *value;
        }
        // Here, unlike for a value set by the app, empty text counts as absent and leads to the
        // fallback.
        if (const char* v = std::getenv(envName); v && *v) return std::string(v);
        return std::string(fallback);
    });
}
void write(Field field, const std::string& value) noexcept {
    guardBoundary("vorn", "VornSettings", [&] {
        MutexLock lock(gMutex);
        (*gValues).*field = value;
    });
}
}  // namespace

std::string VornSettings::configServerBase() noexcept {
    return read(&Values::configBase, "VORN_CONFIG_SERVER_BASE", VORN_DEFAULT_CONFIG_SERVER_BASE);
}
void VornSettings::setConfigServerBase(const std::string& url) noexcept {
    write(&Values::configBase, url);
}

std::string VornSettings::trackingServerBase() noexcept {
    return read(&Values::trackingBase, "VORN_TRACKING_SERVER_BASE", VORN_DEFAULT_TRACKING_SERVER_BASE);
}
void VornSettings::setTrackingServerBase(const std::string& url) noexcept {
    write(&Values::trackingBase, url);
}

size_t VornSettings::maxResponseBytes() noexcept {
    {
        MutexLock lock(gMutex);
        if (*gMaxResponseBytes) return **gMaxResponseBytes;
    }
    if (const char* v = std::getenv("VORN_MAX_RESPONSE_BYTES"); v && *v) {
        size_t bytes = 0;
        const char* end = v + std::strlen(v);
        auto [rest, ec] = std::from_chars(v, end, bytes);
        // The whole text must be a positive number that fits size_t. "4096" gives 4096; "4096k"
        // stops at the k, so `rest` is not `end`; "-1" does not parse as unsigned; a number too
        // large sets `ec`; "0" fails the last test. Each of these failures leads to the default.
        if (ec == std::errc() && rest == end && bytes > 0) return bytes;
    }
    return VORN_DEFAULT_MAX_RESPONSE_BYTES;
}
void VornSettings::setMaxResponseBytes(size_t bytes) noexcept {
    // Dropping 0 keeps the stored limit positive, so the getter can return it unchecked.
    if (bytes == 0) return;
    MutexLock lock(gMutex);
    *gMaxResponseBytes = bytes;
}

std::string VornSettings::keyTablePath() noexcept {
    return read(&Values::keyTable, "VORN_KEY_TABLE", "");
}
void VornSettings::setKeyTablePath(const std::string& path) noexcept {
    write(&Values::keyTable, path);
}

VornSettings::ConsentPlatformIds VornSettings::consentPlatformIds() noexcept {
    return guardBoundary("vorn", "VornSettings", ConsentPlatformIds{}, [] {
        {
            MutexLock lock(gMutex);
            // The record is taken as a whole: once the app has set it, a field left empty stays
            // empty and is not filled from the environment.
            if (*gConsentIds) return **gConsentIds;
        }
        const auto env = [](const char* name) {
            const char* v = std::getenv(name);
            // getenv returns null for an unset variable, and a std::string must not be built from
            // null.
            return std::string(v ? v : "");
        };
        // The values go by position, in the order in which ConsentPlatformIds declares its fields.
        // All are strings, so a swapped pair would still compile.
        return ConsentPlatformIds{env("VORN_CONSENT_DPS_GROUP_A"),  env("VORN_CONSENT_CONFIG_ID_A1"),
                                  env("VORN_CONSENT_CONFIG_ID_A2"), env("VORN_CONSENT_DPS_GROUP_B"),
                                  env("VORN_CONSENT_CONFIG_ID_B1"), env("VORN_CONSENT_CONFIG_ID_B2"),
                                  env("VORN_CONSENT_DPS_DEFAULT")};
    });
}
void VornSettings::setConsentPlatformIds(const ConsentPlatformIds& ids) noexcept {
    guardBoundary("vorn", "VornSettings", [&] {
        MutexLock lock(gMutex);
        *gConsentIds = ids;
    });
}

}  // namespace VornCore
