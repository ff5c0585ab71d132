#include "BridgeState.h"

#include "core/utils/BoundaryGuard.h"
#include "foundation/NoDestructor.h"

namespace VornFlutterBridge {

namespace {
constexpr const char* kTag = "vorn.BridgeState";
}

struct BridgeState::State {
    VornCore::BridgeLogger logger;
    VornCore::SharedSlot<VornPlatform::MethodChannel> channel;
    VornCore::SharedSlot<IRouteHandler> vitals;
    VornCore::SharedSlot<IRouteHandler> users;
    VornCore::SharedSlot<IRouteHandler> compliance;
    VornCore::SharedSlot<VornModules> modules;
    VornCore::SharedSlot<IVornGameSpecific> gameSpecific;

    std::mutex factoryMutex;
    VitalsRouterFactory vitalsFactory;
    RouterFactory usersFactory;
    RouterFactory complianceFactory;
    std::mutex complianceBuildMutex;
};

BridgeState::State& BridgeState::state() noexcept {
    // Made on first use (also during static initialisation, when routers install their
    // factories) and never destroyed, so late threads never see it torn down at exit.
    static VornPlatform::NoDestructor<State> s;
    return *s;
}

const VornCore::BridgeLogger& BridgeState::logger() noexcept {
    return state().logger;
}

std::shared_ptr<VornPlatform::MethodChannel> BridgeState::methodChannel() noexcept {
    return state().channel.load();
}
void BridgeState::setMethodChannel(std::shared_ptr<VornPlatform::MethodChannel> channel) noexcept {
    state().channel.store(std::move(channel));
}

std::shared_ptr<IRouteHandler> BridgeState::vitalsRouter() noexcept {
    return state().vitals.load();
}
void BridgeState::setVitalsRouter(std::shared_ptr<IRouteHandler> router) noexcept {
    state().vitals.store(std::move(router));
}
std::shared_ptr<IRouteHandler> BridgeState::usersRouter() noexcept {
    return state().users.load();
}
void BridgeState::setUsersRouter(std::shared_ptr<IRouteHandler> router) noexcept {
    state().users.store(std::move(router));
}

std::shared_ptr<IRouteHandler> BridgeState::complianceRouter() noexcept {
    State& s = state();
    if (auto router = s.compliance.load()) return router;
    return VornCore::guardBoundary(kTag, "complianceRouter", std::shared_ptr<IRouteHandler>(), [&] {
        std::lock_guard build(s.complianceBuildMutex);
        if (auto router = s.compliance.load()) return router;  // another thread was first
        RouterFactory factory;
        {
            std::lock_guard lock(s.factoryMutex);
            factory = s.complianceFactory;
        }
        std::shared_ptr<IRouteHandler> router = factory ? factory() : nullptr;
        if (router) s.compliance.store(router);
        return router;
    });
}

bool BridgeState::installVitalsRouterFactory(VitalsRouterFactory factory) noexcept {
    std::lock_guard lock(state().factoryMutex);
    state().vitalsFactory = std::move(factory);
    return true;
}
bool BridgeState::installUsersRouterFactory(RouterFactory factory) noexcept {
    std::lock_guard lock(state().factoryMutex);
    state().usersFactory = std::move(factory);
    return true;
}
bool BridgeState::installComplianceRouterFactory(RouterFactory factory) noexcept {
    std::lock_guard lock(state().factoryMutex);
    state().complianceFactory = std::move(factory);
    return true;
}

std::shared_ptr<IRouteHandler> BridgeState::makeVitalsRouter(
    const VornConfiguration& configuration) noexcept {
    return VornCore::guardBoundary(kTag, "makeVitalsRouter", std::shared_ptr<IRouteHandler>(), [&] {
        VitalsRouterFactory factory;
        {
            std::lock_guard lock(state().factoryMutex);
            factory = state().vitalsFactory;
        }
        return factory ? factory(configuration) : nullptr;
    });
}

std::shared_ptr<IRouteHandler> BridgeState::makeUsersRouter() noexcept {
    return VornCore::guardBoundary(kTag, "makeUsersRouter", std::shared_ptr<IRouteHandler>(), [&] {
        RouterFactory factory;
        {
            std::lock_guard lock(state().factoryMutex);
            factory = state().usersFactory;
        }
        return factory ? factory() : nullptr;
    });
}

std::shared_ptr<VornModules> BridgeState::modules() noexcept {
    return state().modules.load();
}
void BridgeState::setModules(std::shared_ptr<VornModules> modules) noexcept {
    state().modules.store(std::move(modules));
}
std::shared_ptr<IVornGameSpecific> BridgeState::gameSpecific() noexcept {
    return state().gameSpecific.load();
}
void BridgeState::setGameSpecific(std::shared_ptr<IVornGameSpecific> gameSpecific) noexcept {
    state().gameSpecific.store(std::move(gameSpecific));
}

}  // namespace VornFlutterBridge
