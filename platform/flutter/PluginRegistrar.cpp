#include "flutter/PluginRegistrar.h"

namespace VornPlatform {

void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) {
    std::lock_guard lock(mutex_);
    plugins_.push_back(std::move(plugin));
}

size_t PluginRegistrar::pluginCount() const {
    std::lock_guard lock(mutex_);
    return plugins_.size();
}

}  // namespace VornPlatform
