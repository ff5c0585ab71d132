#pragma once

#include <memory>
#include <string>

#include "BridgeExport.h"
#include "IRouteHandler.h"
#include "flutter/PluginRegistrar.h"

namespace VornFlutterBridge {

class VornConfiguration;

// The plug-in: registers the method channel "vorn_sdk_flutter_bridge" with the engine, answers
// the two top-level queries, and hands every routed Dart call, by its first name piece, to the
// consent, vitals or users router (BridgeState holds them). One instance per registration is
// the channel's call handler. Every operation catches its own failures.
class VORN_BRIDGE_API PlovaVornSdkFlutterBridgePlugin : public VornPlatform::Plugin {
  public:
    static constexpr const char* CHANNEL_NAME = "vorn_sdk_flutter_bridge";
    static constexpr const char* LOG_TAG = "vorn.PlovaVornSdkFlutterBridgePlugin";

    // The engine's registration entry; does what registerWith does.
    static void registerWithRegistrar(VornPlatform::PluginRegistrar* registrar) noexcept;
    // Opens the channel on the registrar's messenger with the standard method codec, stores it
    // in place of the one before, and adds a new plug-in object as its call handler.
    static void registerWith(VornPlatform::PluginRegistrar* registrar) noexcept;

    // For the embedding app: makes the vitals router from `vornConfigs` and the users router.
    // Routers that already exist are kept (one info line): a second call makes no second
    // tracking engine or experiment manager over the same files. A null configuration counts as
    // one with every module off.
    static void initialise(std::shared_ptr<VornConfiguration> vornConfigs) noexcept;

    // For the embedding app and the result sinks: a native-to-Dart call `method` with the text
    // argument, on the caller's thread, expecting no reply. Dropped silently while no channel is
    // registered.
    static void sendDataBackToFlutter(const std::string& method, const std::string& argumentsStr) noexcept;

    // The channel's call handler: the top-level dispatch of one Dart call.
    void handle(const VornPlatform::MethodCall& call, FlutterResult result) noexcept;

    const std::string& logTag() const noexcept { return logTag_; }

  private:
    void dispatch(const VornPlatform::MethodCall& call, const FlutterResult& result) const;

    std::string logTag_ = LOG_TAG;
};

}  // namespace VornFlutterBridge
