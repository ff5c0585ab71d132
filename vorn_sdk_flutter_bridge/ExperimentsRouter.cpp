/*
 * Checks a command's name, reads its arguments, logs them and calls the facade. handleRoute puts a
 * guard around route, which sets up one lambda per command and lets dispatch choose by name. Four
 * commands call the facade in the current turn, while initialiseModule posts its work to the main
 * queue, so a fetchUserExp that arrives right after an initialiseModule can reach the facade
 * first.
 */
#include "ExperimentsRouter.h"

#include "ArgumentReader.h"
#include "BridgeState.h"
#include "ExperimentsCallbacks.h"
#include "MethodName.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/TextUtils.h"
#include "dispatch/MainQueue.h"

namespace VornFlutterBridge {

using VornPlatform::EncodableValue;

namespace {

// A map in the messages: its JSON text (keys in the map's order).
std::string jsonText(const ExperimentsFacade::GameUserInfo& map) {
    // Starts as an object because a default-made JSON value is null: an empty map must print {}
    // and not null.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object.dump();
}

}  // namespace

// Registering the callbacks at construction gives results a receiver before this router can pass
// on its first command. The body tests the member because the parameter has been moved from and is
// null by then.
ExperimentsRouter::ExperimentsRouter(std::shared_ptr<ExperimentsFacade> experiments) noexcept
    : experiments_(std::move(experiments)) {
    VornCore::guardBoundary(LOG_TAG, "ExperimentsRouter", [&] {
        if (experiments_) experiments_->initialiseCallbacks(std::make_shared<ExperimentsCallbacks>());
    });
}

std::shared_ptr<VornCore::ExperimentManagerPlugin> ExperimentsRouter::experiments() const noexcept {
    return experiments_ ? experiments_->core() : nullptr;
}

void ExperimentsRouter::handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) {
    VornCore::guardBoundary(LOG_TAG, "handleRoute", [&] { route(call, result); });
}

void ExperimentsRouter::route(const VornPlatform::MethodCall& call, const FlutterResult& result) {
    const auto& log = BridgeState::logger();
    const std::string& method = call.method_name();
    log.debug(logTag_, "inside experimentsrouter with method " + method);
    const auto pieces = MethodName::pieces(method);
    // "Vitals.experiment.fetchUserExp" gives three pieces: the second must be "experiment" and the
    // third is the command; the first is not checked here. A null facade is refused here too,
    // which lets the lambdas below use experiments_ without a test.
    if (pieces.size() < 3 || pieces[1] != classRoute_ || !experiments_) {
        logInvalidMethodError(method, result);
        return;
    }
    const std::string& name = pieces[2];
    const ArgumentReader args(call);
    // A missing syncId does not stop a command: it goes on with the empty text.
    const std::string syncId = args.text("syncId").value_or("");

    // This lambda and the next ones borrow the locals of route by reference, so they must run
    // before route returns and must not be stored.
    const auto syncGameExperiments = [&] {
        const bool forceSync = args.boolean("forceSync").value_or(false);
        const auto map = args.textMap("gameUserInfoHashMap");
        // Tests whether the map could be read, not whether it has entries: an empty map still
        // reaches the facade.
        if (map) {
            log.debug(
                logTag_,
                "bridge.syncGameExperiments called with forceSync, syncId and gameUserInfoInfoHashMap: " +
                    std::string(VornCore::boolText(forceSync)) + ", " + syncId + ", " + jsonText(*map));
            experiments_->syncGameExperiments(syncId, forceSync, *map);
        } else {
            log.debug(logTag_,
                      "bridge.syncGameExperiments called with forceSync, syncId and null "
                      "gameUserInfoInfoHashMap: " +
                          std::string(VornCore::boolText(forceSync)) + ", " + syncId);
        }
        log.debug(logTag_, "Done with attempt to bridge.syncGameExperiments");
        // Stands after both branches, so Dart gets its reply even when the facade was not called.
        result->Success(EncodableValue(""));
    };
    const auto loadUserExperiments = [&] {
        const auto map = args.textMap("gameUserInfoHashMap");
        if (map) {
            log.info(logTag_, "bridge.loadUserExperiments called with syncId and gameUserInfoInfoHashMap: " +
                                  syncId + ", " + jsonText(*map));
            experiments_->loadUserExperiments(syncId, *map);
        } else {
            log.debug(
                logTag_,
                "bridge.loadUserExperiments called with syncId and null gameUserInfoInfoHashMap: " + syncId);
        }
        log.debug(logTag_, "Done with attempt to bridge.loadUserExperiments");
    };
    // The flag and the time are read before the map is tested because both log messages print
    // them; left out, they become false and 0.
    const auto fetchUserExp = [&] {
        const auto map = args.textMap("gameUserInfoHashMap");
        const bool reload = args.boolean("reloadExpOnLogin").value_or(false);
        const int32_t updateTime = args.int32("userExpUpdateTime").value_or(0);
        if (map) {
            log.info(logTag_, "bridge.fetchUserExp called: " + syncId + ", " + jsonText(*map) + ", " +
                                  std::string(VornCore::boolText(reload)) + ", " +
                                  std::to_string(updateTime));
            experiments_->fetchUserExp(syncId, *map, reload, updateTime);
        } else {
            log.debug(logTag_,
                      "bridge.fetchUserExp called with syncId, reloadExpOnLogin, userExpUpdateTime and null "
                      "gameUserInfoInfoHashMap: " +
                          syncId + ", " + std::string(VornCore::boolText(reload)) + ", " +
                          std::to_string(updateTime));
        }
        log.debug(logTag_, "Done with attempt to bridge.fetchUserExp");
    };
    const auto initialiseModule = [&] {
        // The arguments as read now; the work and its reply run in a later main-queue turn, in
        // the order the commands arrived.
        auto config = args.jsonMap("config");
        auto map = args.textMap("gameUserInfoHashMap");
        // The closure outlives this call, so it captures copies or moved values and no references.
        // Its own share of the facade keeps that alive until the turn runs, even if the router is
        // gone, and its share of the result keeps the reply possible.
        VornPlatform::MainQueue::shared().post([facade = experiments_, logTag = logTag_,
                                                config = std::move(config), map = std::move(map), syncId,
                                                result] {
            // The guard in handleRoute has already been left when this turn runs, so the posted
            // work needs one of its own.
            VornCore::guardBoundary(LOG_TAG, "initialiseModule", [&] {
                const auto& logger = BridgeState::logger();
                // Both arguments are needed; if either is absent, the facade call is skipped and
                // the same message covers both cases.
                if (config && map) {
                    logger.info(
                        logTag,
                        "bridge.initialiseModule called with syncId, config and gameUserInfoInfoHashMap: " +
                            syncId + ", " + config->dump() + ", " + jsonText(*map));
                    facade->initialiseModule(*config, syncId, *map);
                } else {
                    logger.debug(
                        logTag,
                        "bridge.initialiseModule called with syncId, null gameUserInfoInfoHashMap or null "
                        "config: " +
                            syncId);
                }
                logger.debug(logTag, "Done with attempt to bridge.initialiseModule");
                // Sent on both branches, and after the facade's initialiseModule has returned when
                // that was called.
                result->Success(EncodableValue(""));
            });
        });
    };
    // Takes no arguments, and neither logs nor replies here.
    const auto retryLoadExperimentOnBridge = [&] { experiments_->retryLoadExperimentOnBridge(); };
    // The names in this table are the commands Dart may send; a new command needs its lambda above
    // and an entry here.
    if (!dispatch(name, {{"syncGameExperiments", syncGameExperiments},
                         {"loadUserExperiments", loadUserExperiments},
                         {"fetchUserExp", fetchUserExp},
                         {"initialiseModule", initialiseModule},
                         {"retryLoadExperimentOnBridge", retryLoadExperimentOnBridge}}))
        logInvalidMethodError(method);
}

}  // namespace VornFlutterBridge
