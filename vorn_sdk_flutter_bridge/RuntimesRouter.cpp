/*
 * Turns the Vitals.runtime commands into calls on the runtime facade. The constructor registers
 * the callbacks that carry results to Dart; after that, handleRoute guards route, which checks the
 * name, reads the arguments and picks one of three handlers. Two of them call the facade directly,
 * while initialiseModule defers its work to the main queue unless the proxy has already loaded the
 * module.
 */
#include "RuntimesRouter.h"

#include "ArgumentReader.h"
#include "BridgeState.h"
#include "MethodName.h"
#include "RuntimesCallbacks.h"
#include "RuntimesProxy.h"
#include "VornModules.h"
#include "core/utils/BoundaryGuard.h"
#include "dispatch/MainQueue.h"

namespace VornFlutterBridge {

using VornPlatform::EncodableValue;

namespace {

// Whether the runtimes proxy has initialised the module itself; false without a module table.
bool runtimeDataLoaded() {
    const auto modules = BridgeState::modules();
    const auto proxy = modules ? modules->runtimes() : nullptr;
    return proxy && proxy->isRuntimeDataLoaded();
}

}  // namespace

RuntimesRouter::RuntimesRouter(std::shared_ptr<RuntimesFacade> runtime) noexcept
    : runtime_(std::move(runtime)) {
    VornCore::guardBoundary(LOG_TAG, "RuntimesRouter", [&] {
        if (runtime_) runtime_->initialiseCallbacks(std::make_shared<RuntimesCallbacks>());
    });
}

std::shared_ptr<VornCore::RuntimeManagerPlugin> RuntimesRouter::runtime() const noexcept {
    return runtime_ ? runtime_->core() : nullptr;
}

void RuntimesRouter::handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) {
    VornCore::guardBoundary(LOG_TAG, "handleRoute", [&] { route(call, result); });
}

void RuntimesRouter::route(const VornPlatform::MethodCall& call, const FlutterResult& result) {
    const std::string& method = call.method_name();
    BridgeState::logger().debug(logTag_, "inside runtimeRouter with method " + method);
    const auto pieces = MethodName::pieces(method);
    // The size test comes first because it makes pieces[1] here and pieces[2] below valid:
    // "Vitals.runtime.syncRuntimes" has three pieces. A null facade is turned away here too, so
    // the handlers use runtime_ unchecked.
    if (pieces.size() < 3 || pieces[1] != classRoute_ || !runtime_) {
        logInvalidMethodError(method, result);
        return;
    }
    const std::string& name = pieces[2];
    const ArgumentReader args(call);

    const auto initialiseModule = [&] {
        if (runtimeDataLoaded()) {
            result->Success(EncodableValue(""));
            return;
        }
        auto config = args.jsonMap("config");
        auto syncId = args.text("syncId");
        // The posted turn may run after this call has returned, so it owns everything it needs:
        // the facade, the log tag, the parsed arguments and the reply.
        VornPlatform::MainQueue::shared().post([facade = runtime_, logTag = logTag_,
                                                config = std::move(config), syncId = std::move(syncId),
                                                result] {
            // Needs its own guard, since the one in handleRoute has been left by the time this
            // runs.
            VornCore::guardBoundary(LOG_TAG, "initialiseModule", [&] {
                const auto& logger = BridgeState::logger();
                if (config && syncId)
                    facade->initialiseModule(*config, *syncId);
                else
                    logger.debug(logTag, "Config is null in bridge.initialiseModule");
                logger.debug(logTag, "Done with attempt to bridge.initialiseModule");
                result->Success(EncodableValue(""));
            });
        });
    };
    const auto syncRuntimes = [&] {
        // A command without a readable timestamp asks with 0.
        runtime_->fetchNewRuntimeFile(args.int32("lastRuntimeUpdateAt").value_or(0));
    };
    const auto retryLoadRuntimeOnBridge = [&] { runtime_->retryLoadRuntimeOnBridge(); };
    // The handlers capture locals by reference, so they must run before route returns.
    if (!dispatch(name, {{"initialiseModule", initialiseModule},
                         {"syncRuntimes", syncRuntimes},
                         {"retryLoadRuntimeOnBridge", retryLoadRuntimeOnBridge}}))
        logInvalidMethodError(method);
}

}  // namespace VornFlutterBridge
