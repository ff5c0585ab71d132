#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "flutter/BinaryMessenger.h"

namespace VornPlatform {

// A plug-in object that the registrar keeps alive for as long as the engine runs.
class Plugin {
  public:
    virtual ~Plugin() = default;
};

// What the engine hands a plug-in at registration: the messenger to open channels on, and a
// place to keep the plug-in object.
class PluginRegistrar {
  public:
    explicit PluginRegistrar(BinaryMessenger* messenger) : messenger_(messenger) {}

    BinaryMessenger* messenger() const { return messenger_; }
    void AddPlugin(std::unique_ptr<Plugin> plugin);
    size_t pluginCount() const;

  private:
    BinaryMessenger* messenger_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace VornPlatform
