#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "BridgeExport.h"
#include "IRouteHandler.h"
#include "core/utils/SharedSlot.h"
#include "core/utils/logger/BridgeLogger.h"
#include "flutter/MethodChannel.h"

namespace VornFlutterBridge {

class VornConfiguration;
class VornModules;
class IVornGameSpecific;

// The plug-in's class-level state, one of each per process, shared by the channel dispatch, the
// routers, the native-to-Dart senders and the start-up: the method channel, the three router
// slots, the module proxies, the application's game-specific object and the bridge's one
// logger. Every slot may be read and replaced from any thread; a reader gets a whole object.
//
// Routers plug in through factories that RouterRegistrant installs when the plug-in registers,
// e.g.
//     BridgeState::installVitalsRouterFactory(
//         [](const VornConfiguration& c) { return std::make_shared<VitalsRouter>(c); });
// so that the registration, the start-up and initialise(vornConfigs:) build them without
// knowing their classes. A slot holds the router as an IRouteHandler; code that needs a
// router's own members reads it with vitalsRouterAs<VitalsRouter>().
class VORN_BRIDGE_API BridgeState {
  public:
    using VitalsRouterFactory = std::function<std::shared_ptr<IRouteHandler>(const VornConfiguration&)>;
    using RouterFactory = std::function<std::shared_ptr<IRouteHandler>()>;

    // The bridge's logger: debug 3, info 4, error 6, never a throwable.
    static const VornCore::BridgeLogger& logger() noexcept;

    // The channel "vorn_sdk_flutter_bridge" of the last registration, or null before it.
    static std::shared_ptr<VornPlatform::MethodChannel> methodChannel() noexcept;
    static void setMethodChannel(std::shared_ptr<VornPlatform::MethodChannel> channel) noexcept;

    // The vitals router (bridge_vt) and the users router (bridge_us): null until the start-up
    // (or initialise(vornConfigs:)) has made them.
    static std::shared_ptr<IRouteHandler> vitalsRouter() noexcept;
    static void setVitalsRouter(std::shared_ptr<IRouteHandler> router) noexcept;
    static std::shared_ptr<IRouteHandler> usersRouter() noexcept;
    static void setUsersRouter(std::shared_ptr<IRouteHandler> router) noexcept;
    template <class R>
    static std::shared_ptr<R> vitalsRouterAs() noexcept {
        return std::dynamic_pointer_cast<R>(vitalsRouter());
    }
    template <class R>
    static std::shared_ptr<R> usersRouterAs() noexcept {
        return std::dynamic_pointer_cast<R>(usersRouter());
    }

    // The consent router (bridge_cr): made once, by the first call that needs it, from the
    // installed factory; null while no factory is installed. Safe from any thread.
    static std::shared_ptr<IRouteHandler> complianceRouter() noexcept;
    template <class R>
    static std::shared_ptr<R> complianceRouterAs() noexcept {
        return std::dynamic_pointer_cast<R>(complianceRouter());
    }

    // Routers from the installed factories; null when none is installed. Each install replaces
    // the factory before and answers true.
    static bool installVitalsRouterFactory(VitalsRouterFactory factory) noexcept;
    static bool installUsersRouterFactory(RouterFactory factory) noexcept;
    static bool installComplianceRouterFactory(RouterFactory factory) noexcept;
    static std::shared_ptr<IRouteHandler> makeVitalsRouter(const VornConfiguration& configuration) noexcept;
    static std::shared_ptr<IRouteHandler> makeUsersRouter() noexcept;

    // The module proxies and the application's game-specific object that the start-up stores.
    static std::shared_ptr<VornModules> modules() noexcept;
    static void setModules(std::shared_ptr<VornModules> modules) noexcept;
    static std::shared_ptr<IVornGameSpecific> gameSpecific() noexcept;
    static void setGameSpecific(std::shared_ptr<IVornGameSpecific> gameSpecific) noexcept;

  private:
    struct State;
    static State& state() noexcept;
};

}  // namespace VornFlutterBridge
