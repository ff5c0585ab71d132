/*
 * Holds the runtimes switch and configuration map for use by several threads: the switch is
 * atomic, and the map is copied in and out under a mutex. Both ways of setting the map go through
 * asObject, so readers find a JSON object.
 */
#include "RuntimesConfigs.h"

namespace VornFlutterBridge {

namespace {
RuntimesConfigs::ConfigMap asObject(RuntimesConfigs::ConfigMap value) {
    return value.is_object() ? std::move(value) : RuntimesConfigs::ConfigMap::object();
}
}  // namespace

RuntimesConfigs::RuntimesConfigs(bool enabled, std::optional<ConfigMap> runtimeConfigs) noexcept
    : enabled_(enabled),
      runtimeConfigs_(runtimeConfigs ? asObject(std::move(*runtimeConfigs)) : defaultRuntimeConfigs()) {}

RuntimesConfigs::ConfigMap RuntimesConfigs::defaultRuntimeConfigs() noexcept {
    ConfigMap map = ConfigMap::object();
    map["shouldEnableClientLevelRuntimes"] = false;
    map["attemptSync"] = false;
    return map;
}

RuntimesConfigs::ConfigMap RuntimesConfigs::runtimeConfigs() const noexcept {
    VornCore::MutexLock lock(mutex_);
    return runtimeConfigs_;
}

void RuntimesConfigs::setRuntimeConfigs(ConfigMap value) noexcept {
    // Checked before locking, and swapped rather than assigned, so the old map is freed with the
    // parameter after the lock is released.
    value = asObject(std::move(value));
    VornCore::MutexLock lock(mutex_);
    runtimeConfigs_.swap(value);
}

}  // namespace VornFlutterBridge
