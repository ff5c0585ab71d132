/*
 * Runs the SDK's start-up once per process and then serves the application's life-cycle calls.
 * initialise decides under a mutex whether this call runs the start-up; start then fills
 * BridgeState and the core slot in a fixed order and finally publishes isInitDone. save depends on
 * that flag, on the tracking proxy's switch and on an available tracking bridge. The flags and the
 * core object live in one process-wide StartState, while the modules, routers and game-specific
 * object live in BridgeState.
 */
#include "VornBridge.h"

#include <atomic>

#include "BridgeSpecific.h"
#include "BridgeState.h"
#include "FacadeAccess.h"
#include "IVornGameSpecific.h"
#include "RouterRegistrant.h"
#include "VornConfiguration.h"
#include "VornModules.h"
#include "VornProviderIntegration.h"
#include "client/BridgeAppStateUtils.h"
#include "client/TrackBridge.h"
#include "client/Vorn.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/SharedSlot.h"
#include "core/utils/ThreadAnnotations.h"
#include "foundation/NoDestructor.h"

namespace VornFlutterBridge {

namespace {
// The start-up's state. `startMutex` is held only while a call decides whether it runs the
// start-up, never during it, so a re-entrant call from the start-up's own thread returns at once.
struct StartState {
    // Protects the decision as a whole: testing the flags and setting `started` must be one step,
    // or two threads could both begin.
    VornCore::Mutex startMutex;
    bool started VORN_GUARDED_BY(startMutex) = false;  // a start-up has begun; never cleared
    std::atomic<bool> isInitInProgress{false};
    std::atomic<bool> isInitDone{false};
    VornCore::SharedSlot<VornCore::Vorn> core;
};

StartState& startState() {
    static VornPlatform::NoDestructor<StartState> s;  // never destroyed: late threads may read it
    return *s;
}
}  // namespace

void VornBridge::initialise(const std::string& gameId, const std::string& cli,
                            std::shared_ptr<IVornGameSpecific> gameSpecific, const std::string& env,
                            std::shared_ptr<VornConfiguration> vornConfigs) noexcept {
    VornCore::guardBoundary(LOG_TAG, "initialise", [&] {
        // Placed before the once-only check, so it runs even when the start-up is then skipped.
        PlovaCode::VornProviderIntegration::initialize();
        Logger().info(LOG_TAG, "Trying to init VornBridge ...");
        StartState& st = startState();
        {
            VornCore::MutexLock lock(st.startMutex);
            // A call during or after a normal start-up leaves here without a log line.
            if (st.isInitInProgress.load() || st.isInitDone.load()) return;
            // Reached with both flags false: after a start-up that threw, after
            // setIsInitDone(false), or in the short gap at the end of start between clearing one
            // flag and setting the other.
            if (st.started) {
                Logger().info(LOG_TAG,
                              "VornBridge is already started: a second start-up is refused and nothing "
                              "is rebuilt");
                return;
            }
            st.started = true;
            st.isInitInProgress.store(true);
        }
        // Stands in for a null configuration. It must outlive start, which takes it by reference.
        const VornConfiguration none(nullptr, nullptr);
        try {
            start(gameId, cli, std::move(gameSpecific), env, vornConfigs ? *vornConfigs : none);
        } catch (...) {
            // Only the progress flag is cleared. `started` stays true, so a failed start-up is not
            // tried again by a later call.
            st.isInitInProgress.store(false);
            throw;
        }
    });
}

void VornBridge::start(const std::string& gameId, const std::string& cli,
                       std::shared_ptr<IVornGameSpecific> gameSpecific, const std::string& env,
                       const VornConfiguration& vornConfigs) {
    StartState& st = startState();
    Logger().info(LOG_TAG, "VornBridge init started");
    BridgeState::setGameSpecific(std::move(gameSpecific));
    auto bridgeSpecific = std::make_shared<BridgeSpecific>(gameId);
    BridgeSpecific::removeStaleTemporaries();
    st.core.store(VornCore::Vorn::create(gameId, cli, bridgeSpecific, env));
    // The proxies report their start-up event to the application stored above; the vitals
    // router reads their switches, so they come first.
    BridgeState::setModules(std::make_shared<VornModules>(vornConfigs));
    // The app may start the SDK before the engine has registered its plug-ins.
    RouterRegistrant::registerRouters();
    // Needs the module table stored above: built earlier, the router would see tracking and
    // experiments as off and make no router for them.
    BridgeState::setVitalsRouter(BridgeState::makeVitalsRouter(vornConfigs));
    BridgeState::setUsersRouter(BridgeState::makeUsersRouter());
    Logger().info(LOG_TAG, "VornBridge init done");
    st.isInitInProgress.store(false);
    // Set last, so a thread that sees true finds the modules, routers and core object already
    // stored. If a step above throws, it stays false and save does nothing.
    st.isInitDone.store(true);
}

void VornBridge::save() noexcept {
    VornCore::guardBoundary(LOG_TAG, "save", [&] {
        // Before the start-up has completed there is nothing to save, so the call returns quietly.
        if (!isInitDone()) return;
        auto modules = BridgeState::modules();
        auto trackProxy = modules ? modules->track() : nullptr;
        if (!trackProxy || !trackProxy->isModuleEnabled()) return;
        // The switch alone is not enough: the bridge may still be null. True makes the save a
        // forced one.
        if (auto track = FacadeAccess::track()) track->save(true);
    });
}

void VornBridge::onAppPause() noexcept {
    // The pause flag is set first, so it already holds while the save runs.
    VornCore::BridgeAppStateUtils::onPause();
    save();
}

void VornBridge::onAppResume() noexcept {
    VornCore::BridgeAppStateUtils::onResume();
}

std::shared_ptr<VornModules> VornBridge::modules() noexcept {
    return BridgeState::modules();
}

void VornBridge::setModules(std::shared_ptr<VornModules> modules) noexcept {
    BridgeState::setModules(std::move(modules));
}

bool VornBridge::isInitDone() noexcept {
    return startState().isInitDone.load();
}

// Writes the flag and nothing else. False makes save a no-op but does not allow a new start-up,
// because `started` is untouched.
void VornBridge::setIsInitDone(bool value) noexcept {
    startState().isInitDone.store(value);
}

std::shared_ptr<IVornGameSpecific> VornBridge::gameSpecificObj() noexcept {
    return BridgeState::gameSpecific();
}

const VornCore::BridgeLogger& VornBridge::Logger() noexcept {
    return BridgeState::logger();
}

// Returns shared ownership, so the caller's pointer stays valid independently of the slot.
std::shared_ptr<VornCore::Vorn> VornBridge::core() noexcept {
    return startState().core.load();
}

}  // namespace VornFlutterBridge
