#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VornExport.h"
#include "client/IExperimentsCallbacks.h"
#include "core/utils/OrderedMap.h"
#include "core/utils/OrderedTextMap.h"
#include "core/utils/SharedSlot.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/downloadManager/IDownloadManager.h"
#include "core/vitals/MetaData.h"
#include "core/vitals/experiment/Experiment.h"
#include "core/vitals/experiment/ExperimentData.h"
#include "core/vitals/experiment/ParameterizedExperimentDataClass.h"
#include "core/vitals/fileManager/IFileManager.h"

namespace VornCore {

// The player's experiments for one game. It learns the definitions from the hard-coded file the
// game ships and from the definitions document of the configuration server, keeps the player's
// variant per experiment (and the server's assignments and the parameter tables) in the
// user-experiments file "flutter-<gameId>-<env>-QVUserExperiment.json", and reconciles the three
// sources whenever new definitions or new server assignments arrive. The game hears of results
// through its IExperimentsCallbacks, every delivery posted to the main queue.
//
// Threads: every operation runs on the main thread (each checks it, VORN_ASSERT_MAIN_THREAD) and
// every state change happens there; only the file write runs on the background pool, from a
// snapshot. The player's records and the
// parameter tables are guarded, so their snapshots may be read from any thread.
class ExperimentManager {
  public:
    static constexpr const char* TAG = "vorn.experiment_manager";
    static constexpr const char* USER_EXP_FILE_NAME = "QVUserExperiment.json";
    static constexpr const char* GAME_EXP_FILE_NAME = "QVExperiment.json";
    static constexpr const char* GAME_EXP_DIRECTORY = "QVExperiments";
    // The experiment worker's controller and actions.
    static constexpr const char* WORKER_CONTROLLER = "uea";
    static constexpr const char* ACTION_FETCH = "fe";
    static constexpr const char* ACTION_UPDATE = "ue";

    using GameUserInfo = VornCore::OrderedTextMap;
    using ExperimentMap = OrderedMap<std::string, Experiment>;
    using VariantsMap = ExperimentData::VariantsMap;
    using ParameterInfo = ExperimentData::ParameterInfo;

    // Looks up the file store and the downloader; without them (no entry object yet) the failure
    // is logged and the manager stays without services (servicesFound() false).
    ExperimentManager() noexcept;
    ~ExperimentManager();
    ExperimentManager(const ExperimentManager&) = delete;
    ExperimentManager& operator=(const ExperimentManager&) = delete;

    // --- Module set-up. ---
    void initialiseCallbacks(std::shared_ptr<IExperimentsCallbacks> callbacks) noexcept;
    // Reads "workerURL", "syncInterval" and "hardCodedExpFilePath" from `config`, indexes the
    // hard-coded file, loads the user file and marks the module initialised. A missing or
    // mistyped key ends it at once (error line, host report, still uninitialised).
    void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId,
                          const GameUserInfo& gameUserInfoHashMap) noexcept;

    // --- Definitions (ExperimentManagerDefinitions.cpp). ---
    // Fills hardCodedIosInfo from the hard-coded file's "expname" and "iosInfo" entries.
    VORN_CORE_HIDDEN void readHardCodedExpFromLocal();
    // Downloads the definitions document (forced, or once per syncInterval with a syncId and a
    // network); loadGameExperiments receives it.
    void syncGameExperiments(const std::string& syncId, bool forceSync,
                             const GameUserInfo& gameUserInfoHashMap) noexcept;
    // The "e" list as records, in list order (a later item of a name replaces the earlier).
    // Fails with std::invalid_argument on a malformed item.
    VORN_CORE_HIDDEN static ExperimentMap decodeGameExpData(const std::string& text);
    // Applies the "p" list: new or newer tables replace the table map and go to the game.
    // Fails with std::invalid_argument on a malformed version.
    VORN_CORE_HIDDEN void handleExpParamsAllocation(const std::optional<std::string>& text);
    // Applies the hard-coded experiments to the player, once per process.
    VORN_CORE_HIDDEN void performHardCodedAllocations(const std::string& syncId,
                                                      const GameUserInfo& gameUserInfoHashMap);

    // --- User state (ExperimentManagerPersistence.cpp) and reconciliation
    // (ExperimentManagerReconciliation.cpp). ---
    void loadUserExperiments(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap) noexcept;
    // The download callback of the definitions document; metadata {"syncId", "gameUserInfoHashMap"}.
    void loadGameExperiments(const std::string& content, const MetaData& metadata) noexcept;
    // Reconciles the definitions with the server's assignments and the stored records, then
    // pushes (when the server's copy is out of date), tracks and saves. A bad definition is
    // logged, reported and skipped; the others go on.
    VORN_CORE_HIDDEN void handleExpAllocations(const std::string& syncId,
                                               const GameUserInfo& gameUserInfoHashMap);
    // The stored record of `name`, or the default record (version "0", variant "0", one variant
    // of probability 1) that is not put into the map.
    Experiment getExperiment(const std::string& name) const;
    // One "allocate" event per listed experiment; the list is empty afterwards.
    void fireReallocationTracking() noexcept;
    // Writes the file on the background pool and sends the variant map. A save that finds a
    // write running is dropped and remembered: the write's end posts one fresh save.
    void saveUserExperiments() noexcept;
    // gameId + "-" + env word + "-QVUserExperiment.json". Fails with std::invalid_argument for a
    // gameId holding "/" or "..".
    VORN_CORE_HIDDEN std::string getUserExpFileName() const;

    // --- The worker seams. ---
    // The "fe" fetch of the player's assignments. Applies the update-time and login-restore
    // guards; the request itself is sent by the worker link.
    void fetchUserExp(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                      bool reloadExpOnLogin, int32_t userExpUpdateTime) noexcept;
    // The "ue" push of the player's variants (guards and request data; sent by the worker link).
    void updateUserExpObject(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap) noexcept;
    // Applies a decoded "fe" reply on the main thread: the server's sync id (when the reply
    // carries one) and its assignments replace the held ones; then a forced definitions download
    // when an update or a restore is held, else a reconciliation and the load state; then the
    // fetch state. Metadata as for loadGameExperiments.
    VORN_CORE_HIDDEN void applyFetchedAssignments(const std::optional<std::string>& serverSyncId,
                                                  VariantsMap assignments, const MetaData& metadata);
    // "sid", "cli", then for "ue" "userExp", then the game's entries (which win).
    VORN_CORE_HIDDEN nlohmann::ordered_json workerRequestData(const std::string& syncId,
                                                              const GameUserInfo& gameUserInfoHashMap,
                                                              bool withUserExp) const;

    // --- The worker link (ExperimentManagerSync.cpp). ---
    // Sends one "uea" request (`action` "fe" or "ue") with `data` and `metadata` to workerURL,
    // after the debug event "userExp_fetch"; the reply reaches the reply handling, and a fetch
    // (numbered as it goes out) its failure handling when the request fails. Sends nothing (a
    // debug line) unless the last configuration read well and named a workerURL. Fails to the
    // caller when the request cannot be built or handed over.
    VORN_CORE_HIDDEN void sendWorkerRequest(const std::string& action, nlohmann::ordered_json data,
                                            MetaData metadata);
    // A worker's decrypted reply with the request's metadata, on any thread: posted to the main
    // queue whole; there it is read and applied ("fe": the assignments, "ue": the push time and
    // a save). A failure is logged, reported to the host and ends the handling. A reply handed in
    // here carries no fetch number and is applied as it comes; the replies of the fetches this
    // manager sends are numbered, and only the first answer to the latest fetch sent is applied.
    void experimentsSyncRespHandler(const std::string& response, const MetaData& metadata) noexcept;
    // The same for the reply to fetch `fetchNumber`, as the worker link hands it over.
    VORN_CORE_HIDDEN void experimentsSyncRespHandler(const std::string& response, const MetaData& metadata,
                                                     uint64_t fetchNumber) noexcept;

    // --- Queries, from any thread (ExperimentManagerQueries.cpp). ---
    // The record's chosen variant, control for an experiment the player lacks.
    int32_t getChosenVariant(const std::string& expName) const noexcept;
    // Name -> the chosen variant in decimal.
    std::map<std::string, std::string> getExpMap() const noexcept;
    bool doesExpExist(const std::string& expName) const noexcept;
    // The player's variant's value of `paramKey` in the experiment's table, else `defaultVal`.
    std::string getExperimentsParams(const std::string& expName, const std::string& paramKey,
                                     const std::string& defaultVal) const noexcept;
    // Sends the variant map again once the module is initialised; before that nothing. Main thread.
    void retryLoadExperimentOnBridge() noexcept;

    // --- Deliveries to the game (each posted to the main queue). ---
    void sendUserExperimentsMapToBridge() noexcept;
    void postExperimentsLoad() noexcept;
    void postExperimentsFetch() noexcept;

    // --- State. ---
    // Whether the file store and the downloader were found when the manager was made (without
    // them it does nothing). Not State::moduleInitialised, which a configuration read well sets.
    bool servicesFound() const noexcept { return servicesFound_; }

    // The manager's state copied at one moment, for the tests and diagnostics: the player's
    // records and the parameter tables under their lock, the rest as the main thread holds it
    // (so taken on the main thread, which it checks).
    struct State {
        ExperimentMap userExperiments;
        ParameterInfo parameterInfo;
        ExperimentMap gameExperiments;
        VariantsMap experimentsVariantsMap;
        std::vector<std::string> reallocatedExperiments;
        std::string hardCodedIosInfo;
        std::string lastSyncedUser;
        std::string serverSyncId;
        std::string workerURL;
        int32_t syncInterval = 0;
        int64_t lastGameExpDownloadAt = 0;
        int32_t lastGameExpUpdate = 0;
        int32_t lastUserExpUpdateAt = 0;
        int32_t lastUserExperimentsSync = 0;
        int32_t pendingUserExpUpdateTime = 0;
        bool restoreExpOnLogin = false;
        bool noLocalUserExperiments = false;
        bool localDataAvailable = false;
        bool isFirstTimeParameterEnabled = false;
        bool hardCodedAllocationsDone = false;
        bool moduleInitialised = false;
        bool saveInProgress = false;
        // The number of the latest "fe" fetch sent (0 before the first) and whether it has had
        // its answer (a reply or a failure).
        uint64_t latestFetch = 0;
        bool latestFetchAnswered = false;
        // The "fe" replies dropped because they did not answer the latest fetch, or answered it
        // again.
        uint64_t droppedFetchReplies = 0;
        // A newer definitions document waits on the "fe" reply for its reconciliation.
        bool reconciliationAwaitsFetch = false;
    };
    VORN_CORE_HIDDEN State snapshot() const;

  private:
    struct SaveFlags {
        std::atomic<bool> inProgress{false};
        std::atomic<bool> requestedMeanwhile{false};
    };

    void readConfiguration(const nlohmann::ordered_json& config);
    // The worker link's own steps (ExperimentManagerSync.cpp).
    void reportWorkerEvent();
    static void postSyncReply(ExperimentManager* self, const std::weak_ptr<int>& alive,
                              const std::string& response, const MetaData& metadata,
                              uint64_t fetchNumber) noexcept;
    void handleSyncReply(const std::string& response, const MetaData& metadata,
                         uint64_t fetchNumber) noexcept;
    // Whether an answer to fetch `fetchNumber` (0: an unnumbered reply) is to be applied: only the
    // first answer to the latest fetch sent is; taking it closes that fetch.
    bool takeFetchAnswer(uint64_t fetchNumber);
    // Fetch `fetchNumber` failed (not sent, no reply, refused or unreadable).
    void handleFetchFailure(uint64_t fetchNumber, const MetaData& metadata) noexcept;
    // Runs the reconciliation a newer definitions document waits on, with the assignments held
    // and no server answer, when one waits: its "fe" fetch ended without assignments.
    void runAwaitedReconciliation(const MetaData& metadata) noexcept;
    void applyAssignmentsReply(const nlohmann::ordered_json& userExp, const MetaData& metadata);
    static uint64_t nextObjectNumber() noexcept;
    // The definitions document's steps (ExperimentManagerDefinitions.cpp): a document read well,
    // one whose update time the player has already seen, its parameter tables the first time, and
    // its definitions replacing the held ones.
    void applyDefinitionsDocument(const nlohmann::ordered_json& document, const std::string& content,
                                  const MetaData& metadata);
    void applyUnchangedDocument(const std::string& eText, const std::optional<std::string>& pText);
    void applyFirstParameters(const std::optional<std::string>& pText);
    void replaceDefinitions(const std::string& eText, int32_t lastUpdate);
    // The reconciliation's steps (ExperimentManagerReconciliation.cpp): one definition against
    // the server's assignment and the stored record (a failure costs only that definition), the
    // variant that wins, the stored records no definition names any more, and the push, tracking
    // and save that end the pass.
    void reconcileDefinition(Experiment& def, bool& anyChanged);
    std::optional<Experiment> storedRecord(const std::string& name) const;
    int32_t settleVariant(Experiment& def, const Experiment& stored, int32_t versionNumber,
                          const std::string& key);
    void dropUndefinedRecords(const std::unordered_set<std::string>& definedNames);
    void finishReconciliation(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                              bool anyChanged);
    void noteReallocated(const std::string& name, bool unlessListed);
    void putUserExperiment(const std::string& name, const Experiment& experiment);
    // Copies of the two guarded maps.
    ExperimentMap userExperiments() const;
    ParameterInfo parameterInfo() const;
    // What the user-experiments file stores, copied for the background write.
    ExperimentData fileData() const;
    // {"lastUserExpUpdateAt","localDataAvailable","lastGameExpUpdate","restoreExpOnLogin"}.
    nlohmann::ordered_json loadState() const;
    // Experiment name -> the player's variant as a number, in map order.
    nlohmann::ordered_json variantMapPayload() const;
    void deliver(void (IExperimentsCallbacks::*operation)(const VornNativeResponse&),
                 nlohmann::ordered_json payload, bool buildLoadStateWhenRun);
    // Builds the payload that `name` (the log lines' name of the delivery) hands to the game with
    // `operation`, logs it, and delivers it; an error line when no callbacks are registered yet.
    // A failure is logged under `failurePrefix` and reported.
    void deliverToGame(std::string_view name, std::string_view failurePrefix,
                       void (IExperimentsCallbacks::*operation)(const VornNativeResponse&),
                       const std::function<nlohmann::ordered_json()>& buildPayload) noexcept;
    static std::string userMapText(const ExperimentMap& map);

    std::shared_ptr<IFileManager> fileManager_;
    std::shared_ptr<IDownloadManager> downloadManager_;
    SharedSlot<IExperimentsCallbacks> callbacks_;

    mutable Mutex stateMutex_;
    ExperimentMap userExperimentsMap_ VORN_GUARDED_BY(stateMutex_);
    ParameterInfo experimentParameterInfo_ VORN_GUARDED_BY(stateMutex_);

    VariantsMap experimentsVariantsMap_;
    ExperimentMap gameExperiments_;
    std::vector<std::string> reallocated_;
    std::unordered_map<std::string, int> reallocatedCount_;
    std::string lastSyncedUser_;
    std::string serverSyncId_;
    std::string workerURL_;
    std::string hardCodedIosInfo_;
    std::string hardCodedExpFilePath_;
    int64_t lastGameExpDownloadAt_ = 0;
    int32_t pendingUserExpUpdateTime_ = 0;
    int32_t lastUserExpUpdateAt_ = 0;
    int32_t lastUserExperimentsSync_ = 0;
    int32_t lastGameExpUpdate_ = 0;
    int32_t syncInterval_ = 0;
    bool servicesFound_ = false;
    bool restoreExpOnLogin_ = false;
    bool noLocalUserExperiments_ = false;
    bool localDataAvailable_ = true;
    bool hardCodedAllocationsDone_ = false;
    bool isFirstTimeParameterEnabled_ = true;
    bool moduleInitialised_ = false;
    // The definitions have been replaced by a downloaded document in this process.
    bool gameExperimentsFromDocument_ = false;
    // Shared with the write task, which may outlive the manager.
    std::shared_ptr<SaveFlags> saveFlags_ = std::make_shared<SaveFlags>();
    // Expires with the manager, so deliveries and callbacks posted before find nothing to touch.
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
    // The last configuration read well: the worker requests may be sent.
    bool workerConfigured_ = false;
    // The fetches sent, numbered from 1 (in memory only): a late answer to an earlier fetch, or a
    // second answer to the latest, is dropped instead of overwriting newer state.
    uint64_t latestFetch_ = 0;
    bool latestFetchAnswered_ = false;
    uint64_t droppedFetchReplies_ = 0;
    bool reconciliationAwaitsFetch_ = false;
    // Names this manager in the reply handler's log line.
    const uint64_t objectNumber_ = nextObjectNumber();
};

}  // namespace VornCore
