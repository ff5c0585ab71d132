// ExperimentManager's set-up, its state snapshot, the deliveries to the game and the worker seams.
// The definitions, the reconciliation, the persistence, the worker link and the queries have
// their own files (ExperimentManagerDefinitions.cpp, ...Reconciliation.cpp, ...Persistence.cpp,
// ...Sync.cpp, ...Queries.cpp).

#include "core/vitals/experiment/ExperimentManager.h"

#include <functional>
#include <stdexcept>

#include "client/Vorn.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/StrictNumbers.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/Logger.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/experiment/ExperimentJson.h"
#include "core/vitals/experiment/ExperimentManagerSupport.h"
#include "core/vitals/track/MapText.h"

namespace VornCore {
namespace {

using Json = nlohmann::ordered_json;
using namespace ExperimentManagerSupport;

}  // namespace

// servicesFound_ is set only after both lookups succeed, so it stays false even when just the
// second one throws. Later requests test this flag instead of the pointers.
ExperimentManager::ExperimentManager() noexcept {
    try {
        fileManager_ = DependencyProvider::getInstanceAsSingle<IFileManager>();
        downloadManager_ = DependencyProvider::getInstanceAsSingle<IDownloadManager>();
        servicesFound_ = true;
    } catch (...) {
        kLog.logged("ExperimentManager could not obtain its services: ", std::current_exception());
    }
}

ExperimentManager::~ExperimentManager() = default;

void ExperimentManager::initialiseCallbacks(std::shared_ptr<IExperimentsCallbacks> callbacks) noexcept {
    callbacks_.store(std::move(callbacks));
}

// Members are assigned one by one as they are read, so a failure part way leaves the earlier ones
// changed: a bad "syncInterval" still leaves the new workerURL_ in place. workerConfigured_ is
// what tells whether the whole set was read.
void ExperimentManager::readConfiguration(const Json& config) {
    if (!config.is_object()) throw std::invalid_argument("the experiment configuration is not a map");
    auto textOf = [&](const char* key) {
        auto it = config.find(key);
        if (it == config.end() || !it->is_string())
            throw std::invalid_argument(std::string("the experiment configuration lacks the text \"") + key +
                                        "\"");
        return it->get<std::string>();
    };
    workerURL_ = textOf("workerURL");
    auto it = config.find("syncInterval");
    const std::optional<int32_t> interval = it != config.end() ? jsonInt32(*it) : std::nullopt;
    if (!interval)
        throw std::invalid_argument("the experiment configuration lacks the 32-bit integer \"syncInterval\"");
    syncInterval_ = *interval;
    hardCodedExpFilePath_ = textOf("hardCodedExpFilePath");
}

void ExperimentManager::initialiseModule(const Json& config, const std::string& syncId,
                                         const GameUserInfo& gameUserInfoHashMap) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    // Cleared before reading, so a repeated call with a bad configuration turns worker requests
    // off even if an earlier one had succeeded.
    workerConfigured_ = false;
    try {
        readConfiguration(config);
        workerConfigured_ = true;
    } catch (...) {
        kLog.failure("Error while reading the experiment configuration in initialiseModule : ",
                     std::current_exception());
        return;
    }
    // This has its own try block so that an unreadable hard-coded file costs only its own
    // information; the player's stored experiments are still loaded and the module still counts as
    // initialised.
    try {
        readHardCodedExpFromLocal();
    } catch (...) {
        kLog.failure("Error in readHardCodedExpFromLocal : ", std::current_exception());
    }
    loadUserExperiments(syncId, gameUserInfoHashMap);
    moduleInitialised_ = true;
}

ExperimentManager::State ExperimentManager::snapshot() const {
    VORN_ASSERT_MAIN_THREAD();
    State state;
    {
        // One lock covers both copies, so the records and the parameter tables belong to the same
        // moment. The fields copied after it are not guarded and rely on the main-thread check
        // above.
        MutexLock lock(stateMutex_);
        state.userExperiments = userExperimentsMap_;
        state.parameterInfo = experimentParameterInfo_;
    }
    state.gameExperiments = gameExperiments_;
    state.experimentsVariantsMap = experimentsVariantsMap_;
    state.reallocatedExperiments = reallocated_;
    state.hardCodedIosInfo = hardCodedIosInfo_;
    state.lastSyncedUser = lastSyncedUser_;
    state.serverSyncId = serverSyncId_;
    state.workerURL = workerURL_;
    state.syncInterval = syncInterval_;
    state.lastGameExpDownloadAt = lastGameExpDownloadAt_;
    state.lastGameExpUpdate = lastGameExpUpdate_;
    state.lastUserExpUpdateAt = lastUserExpUpdateAt_;
    state.lastUserExperimentsSync = lastUserExperimentsSync_;
    state.pendingUserExpUpdateTime = pendingUserExpUpdateTime_;
    state.restoreExpOnLogin = restoreExpOnLogin_;
    state.noLocalUserExperiments = noLocalUserExperiments_;
    state.localDataAvailable = localDataAvailable_;
    state.isFirstTimeParameterEnabled = isFirstTimeParameterEnabled_;
    state.hardCodedAllocationsDone = hardCodedAllocationsDone_;
    state.moduleInitialised = moduleInitialised_;
    // Read atomically because the flags are shared with the background write task.
    state.saveInProgress = saveFlags_->inProgress.load();
    state.latestFetch = latestFetch_;
    state.latestFetchAnswered = latestFetchAnswered_;
    state.droppedFetchReplies = droppedFetchReplies_;
    state.reconciliationAwaitsFetch = reconciliationAwaitsFetch_;
    return state;
}

Json ExperimentManager::variantMapPayload() const {
    Json payload = Json::object();
    // The lock is held for the whole walk; the payload holds its own names and numbers, so it can
    // be used after the lock is released.
    MutexLock lock(stateMutex_);
    for (const auto& [name, e] : userExperimentsMap_)
        ExperimentJson::appendUnique(payload, name, e.getChosenVariant());
    return payload;
}

// Reads unguarded fields, so it belongs on the main thread. deliver therefore calls it inside the
// posted task rather than where the delivery is requested.
Json ExperimentManager::loadState() const {
    Json state = Json::object();
    state["lastUserExpUpdateAt"] = lastUserExpUpdateAt_;
    state["localDataAvailable"] = localDataAvailable_;
    state["lastGameExpUpdate"] = lastGameExpUpdate_;
    state["restoreExpOnLogin"] = restoreExpOnLogin_;
    return state;
}

// With `buildLoadStateWhenRun` set, `payload` is ignored and the load state is read when the task
// runs, so it includes changes made after posting. Without it, the game receives the payload
// exactly as it was when this method was called.
void ExperimentManager::deliver(void (IExperimentsCallbacks::*operation)(const VornNativeResponse&),
                                Json payload, bool buildLoadStateWhenRun) {
    std::weak_ptr<int> alive = lifeToken_;
    CoRoutineHelper::runInCoRoutineMain([this, alive, operation, payload = std::move(payload),
                                         buildLoadStateWhenRun] {
        // The task holds a raw `this`, so the life token must be tested before any member is
        // touched.
        if (alive.expired()) return;
        // The callbacks are looked up when the task runs, not when it is posted: ones registered
        // in between still receive the delivery, and with none registered it is dropped silently.
        auto callbacks = callbacks_.load();
        if (!callbacks) return;
        ((*callbacks).*operation)(VornNativeResponse(true, buildLoadStateWhenRun ? loadState() : payload));
    });
}

void ExperimentManager::sendUserExperimentsMapToBridge() noexcept {
    deliverToGame("sendUserExperimentsMapToBridge", "error while sendUserExperimentsMapToBridge : ",
                  &IExperimentsCallbacks::updateUserExperimentsMap, [&] { return variantMapPayload(); });
}

void ExperimentManager::deliverToGame(std::string_view name, std::string_view failurePrefix,
                                      void (IExperimentsCallbacks::*operation)(const VornNativeResponse&),
                                      const std::function<Json()>& buildPayload) noexcept {
    // Building the payload is inside the try block, so an exception from `buildPayload` is logged
    // under the caller's prefix and nothing is delivered.
    try {
        Json payload = buildPayload();
        // By default dump throws on text that is not valid UTF-8. The replace handler substitutes
        // the bad bytes, so an odd experiment name cannot make this log line stop the delivery.
        kLog.debug([&] {
            return "trying to " + std::string(name) +
                   " called with jsonObj : " + payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        });
        // A missing registration is only logged here; the delivery is posted regardless, since
        // callbacks may be registered before it runs.
        if (!callbacks_.load())
            kLog.error("not able to " + std::string(name) + " since callbacks not registered");
        deliver(operation, std::move(payload), false);
    } catch (...) {
        kLog.failure(failurePrefix, std::current_exception());
    }
}

void ExperimentManager::postExperimentsLoad() noexcept {
    // The empty object is a placeholder; the `true` makes deliver send the load state in its
    // place.
    guardReporting(kLog.tag(), "Error in postExperimentsLoad : ", [&] {
        deliver(&IExperimentsCallbacks::postExperimentsLoad, Json::object(), true);
    });
}

void ExperimentManager::postExperimentsFetch() noexcept {
    guardReporting(kLog.tag(), "Error in postExperimentsFetch : ", [&] {
        deliver(&IExperimentsCallbacks::postExperimentsFetch, Json::object(), true);
    });
}

// The game's entries are written last through operator[], so an entry named "sid" or "cli"
// replaces the value set here instead of appearing twice.
Json ExperimentManager::workerRequestData(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                                          bool withUserExp) const {
    Json data = Json::object();
    data["sid"] = syncId;
    data["cli"] = Vorn::requireInstance()->cli();
    if (withUserExp) {
        std::string userExp;
        MutexLock lock(stateMutex_);
        // Builds comma-separated name:version:variant triples, for example "a:3:1,b:2:0" for
        // variant 1 of version 3 of "a" and variant 0 of version 2 of "b". A player without
        // records sends an empty text.
        for (const auto& [name, e] : userExperimentsMap_) {
            if (!userExp.empty()) userExp += ",";
            userExp += e.expName + ":" + e.version + ":" + std::to_string(e.getChosenVariant());
        }
        data["userExp"] = userExp;
    }
    for (const auto& [k, v] : gameUserInfoHashMap) data[k] = v;
    return data;
}

void ExperimentManager::fetchUserExp(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                                     bool reloadExpOnLogin, int32_t userExpUpdateTime) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    // Remembered so that the end of the method can tell whether sendWorkerRequest had already
    // numbered a new fetch when it threw. `failed` and `metadata` live outside the lambda for the
    // same final step.
    const uint64_t fetchesBefore = latestFetch_;
    bool failed = false;
    MetaData metadata;
    guardReporting(kLog.tag(), "error while encrypt message for fetchUserExp ", [&] {
        logMessage(3,
                   "Experiments- Fetch UserExperiments with userExpUpdateTime, reloadExpOnLogin, "
                   "lastUserExpUpdateAt: " +
                       std::to_string(userExpUpdateTime) + " : " + std::string(boolText(reloadExpOnLogin)) +
                       " " + std::to_string(lastUserExpUpdateAt_),
                   Logger::tag());
        // Zero means no update time was given. With nothing pending and lastUserExpUpdateAt_ at
        // 100, a time of 90 returns without a fetch, while 120 becomes the pending time and the
        // fetch goes on. A second call with 120 skips this block, as it is not above the pending
        // time, and fetches again.
        if (userExpUpdateTime != 0 && pendingUserExpUpdateTime_ < userExpUpdateTime) {
            if (lastUserExpUpdateAt_ >= userExpUpdateTime) {
                kLog.debug(
                    "Experiments- Fetch UserExperiments return as userExpUpdateTime is less than "
                    "lastUserExpUpdateAt : userExpUpdateTime, lastUserExpUpdateAt: " +
                    std::to_string(userExpUpdateTime) + ", " + std::to_string(lastUserExpUpdateAt_) + " ");
                return;
            }
            pendingUserExpUpdateTime_ = userExpUpdateTime;
        }
        // The flag is set before the check on services and sync id, so the wish to restore is kept
        // even when this call sends nothing. applyFetchedAssignments reads it when a reply
        // arrives.
        if (reloadExpOnLogin) {
            kLog.debug(
                std::string("Experiments- Fetch UserExperiments updating value of restoreExpOnLogin: ") +
                std::string(boolText(restoreExpOnLogin_)) + " to true");
            restoreExpOnLogin_ = true;
        }
        if (!servicesFound_ || syncId.empty()) {
            kLog.debug(
                std::string("Experiments- Fetch UserExperiments return as init not done or syncId is not "
                            "valid: ") +
                std::string(boolText(servicesFound_)));
            return;
        }
        // Filled before sending, so the failure handling below has the sync id and user
        // information even if the request never goes out.
        metadata = makeMetadata(syncId, gameUserInfoHashMap);
        try {
            sendWorkerRequest(ACTION_FETCH, workerRequestData(syncId, gameUserInfoHashMap, false), metadata);
        } catch (...) {
            // Marks only failures from building or sending the request, then rethrows so that
            // guardReporting still reports the error.
            failed = true;
            throw;
        }
    });
    // A fetch that was numbered and then failed to go out is answered by its failure.
    if (failed && latestFetch_ != fetchesBefore) handleFetchFailure(latestFetch_, metadata);
}

void ExperimentManager::updateUserExpObject(const std::string& syncId,
                                            const GameUserInfo& gameUserInfoHashMap) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    guardReporting(kLog.tag(), "error while updateUserExpObject ", [&] {
        if (!servicesFound_ || syncId.empty()) return;
        // Passing true adds the player's current variants to the request. Unlike fetchUserExp, a
        // failure here is only reported, with no follow-up handling.
        Json data = workerRequestData(syncId, gameUserInfoHashMap, true);
        kLog.info([&] { return "Experiment- Update UserExperiments: " + mapText(data); });
        sendWorkerRequest(ACTION_UPDATE, std::move(data), makeMetadata(syncId, gameUserInfoHashMap));
    });
}

void ExperimentManager::applyFetchedAssignments(const std::optional<std::string>& serverSyncId,
                                                VariantsMap assignments, const MetaData& metadata) {
    VORN_ASSERT_MAIN_THREAD();
    // The answer has come: the reconciliation follows from here (at once, or after the forced
    // download), not from a failure of this fetch.
    reconciliationAwaitsFetch_ = false;
    // A reply without a sync id leaves the earlier one in place, whereas the assignments are
    // replaced as a whole: an experiment absent from the reply loses its held assignment.
    if (serverSyncId) serverSyncId_ = *serverSyncId;
    experimentsVariantsMap_ = std::move(assignments);
    const std::string syncId = metadataText(metadata, "syncId");
    const GameUserInfo info = metadataInfo(metadata);
    // A pending update time, say 120, or a held restore forces a fresh definitions download, and
    // the reconciliation is left to the handling of that document. With 0 and no restore, the
    // definitions already held are reconciled here.
    if (pendingUserExpUpdateTime_ != 0 || restoreExpOnLogin_) {
        syncGameExperiments(syncId, true, info);
    } else {
        handleExpAllocations(syncId, info);
        // Set before the load state is posted, so the game is told that local data is available.
        localDataAvailable_ = true;
        postExperimentsLoad();
    }
    // Comes last so that the fetch notice is queued after the load notice. An exception from the
    // reconciliation leaves this method before either notice is posted.
    postExperimentsFetch();
}

void ExperimentManager::runAwaitedReconciliation(const MetaData& metadata) noexcept {
    if (!reconciliationAwaitsFetch_) return;
    // Cleared before the work starts, so the waiting reconciliation runs at most once even if it
    // throws or another failure arrives. experimentsVariantsMap_ is left untouched, so the pass
    // uses the assignments from the last applied reply or the stored ones.
    reconciliationAwaitsFetch_ = false;
    try {
        kLog.info("Experiments- the fe fetch ended without assignments: reconciling with the stored ones");
        handleExpAllocations(metadataText(metadata, "syncId"), metadataInfo(metadata));
        localDataAvailable_ = true;
        // Only the load notice is sent on this path; the fetch notice is posted by
        // applyFetchedAssignments, which needs a reply.
        postExperimentsLoad();
    } catch (...) {
        kLog.failure("Error in experimentsSyncRespHandler : ", std::current_exception());
    }
}

}  // namespace VornCore
