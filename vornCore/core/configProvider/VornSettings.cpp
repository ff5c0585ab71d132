#include "core/configProvider/VornSettings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace VornCore {
namespace {
struct Slot {
    std::optional<std::string> value;
};
std::mutex gMutex;
Slot gConfigBase, gTrackingBase, gKeyTable;  // guarded by gMutex

std::string read(const Slot& slot, const char* envName, const char* fallback) {
    {
        std::lock_guard lock(gMutex);
        if (slot.value) return *slot.value;
    }
    if (const char* v = std::getenv(envName); v && *v) return v;
    return fallback;
}
void write(Slot& slot, const std::string& value) {
    std::lock_guard lock(gMutex);
    slot.value = value;
}
}  // namespace

std::string VornSettings::configServerBase() {
    return read(gConfigBase, "VORN_CONFIG_SERVER_BASE", VORN_DEFAULT_CONFIG_SERVER_BASE);
}
void VornSettings::setConfigServerBase(const std::string& url) { write(gConfigBase, url); }

std::string VornSettings::trackingServerBase() {
    return read(gTrackingBase, "VORN_TRACKING_SERVER_BASE", VORN_DEFAULT_TRACKING_SERVER_BASE);
}
void VornSettings::setTrackingServerBase(const std::string& url) { write(gTrackingBase, url); }

std::string VornSettings::keyTablePath() { return read(gKeyTable, "VORN_KEY_TABLE", ""); }
void VornSettings::setKeyTablePath(const std::string& path) { write(gKeyTable, path); }

}  // namespace VornCore
