#include "core/configProvider/VornSettings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadAnnotations.h"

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
Values gValues VORN_GUARDED_BY(gMutex);

std::string read(Field field, const char* envName, const char* fallback) noexcept {
    return guardBoundary("vorn", "VornSettings", std::string(), [&] {
        {
            MutexLock lock(gMutex);
            if (const auto& value = gValues.*field) return *value;
        }
        if (const char* v = std::getenv(envName); v && *v) return std::string(v);
        return std::string(fallback);
    });
}
void write(Field field, const std::string& value) noexcept {
    guardBoundary("vorn", "VornSettings", [&] {
        MutexLock lock(gMutex);
        gValues.*field = value;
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

std::string VornSettings::keyTablePath() noexcept {
    return read(&Values::keyTable, "VORN_KEY_TABLE", "");
}
void VornSettings::setKeyTablePath(const std::string& path) noexcept {
    write(&Values::keyTable, path);
}

}  // namespace VornCore
