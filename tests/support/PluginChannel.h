#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "flutter/TestEngine.h"

namespace VornTest {

// A test engine and the plug-in's channel on it, for the fixtures of the channel tests: they
// derive from it next to their test base, register the plug-in in their SetUp, and call and read
// the channel through it. Header only: the plug-in's tests alone include it.
class PluginChannel {
  protected:
    void registerPlugin() {
        VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
    }

    std::shared_ptr<VornPlatform::DartCall> call(const std::string& method,
                                                 const VornPlatform::EncodableValue* args = nullptr) {
        return engine.invoke(VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, method, args);
    }
    std::shared_ptr<VornPlatform::DartCall> call(const std::string& method,
                                                 const VornPlatform::EncodableValue& args) {
        return call(method, &args);
    }

    // The text arguments of the events of that name Dart received, in order.
    std::vector<std::string> argumentsOf(const std::string& event) const {
        std::vector<std::string> out;
        for (const auto& e : engine.eventsNamed(event)) out.push_back(std::get<std::string>(e.argument));
        return out;
    }
    // The one argument of the last event of that name Dart received, parsed; null when none came.
    nlohmann::json lastEvent(const std::string& event) const {
        const auto events = engine.eventsNamed(event);
        if (events.empty()) return nullptr;
        const auto* text = std::get_if<std::string>(&events.back().argument);
        return text ? nlohmann::json::parse(*text, nullptr, false) : nullptr;
    }

    VornPlatform::TestEngine engine;
};

}  // namespace VornTest
