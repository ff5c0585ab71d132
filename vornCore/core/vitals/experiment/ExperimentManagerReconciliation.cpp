// The reconciliation of ExperimentManager: the definitions, the server's assignments and the
// player's stored records become one variant per experiment, and the experiments that moved are
// tracked. Runs on the main thread; the player's records change under stateMutex_.

#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "core/utils/StrictNumbers.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/experiment/ExperimentConstants.h"
#include "core/vitals/experiment/ExperimentManager.h"
#include "core/vitals/experiment/ExperimentManagerSupport.h"

namespace VornCore {
namespace {

using namespace ExperimentManagerSupport;

}  // namespace

// Returns a copy, and for an unknown name a made-up record instead of a failure. A caller that
// must know whether a record exists asks storedRecord, as reconcileDefinition does.
Experiment ExperimentManager::getExperiment(const std::string& name) const {
    {
        MutexLock lock(stateMutex_);
        if (const Experiment* found = userExperimentsMap_.find(name)) return *found;
    }
    return Experiment(name, "0", "0", -1, 1, 1, {Variant(1, 1.0)});
}

// Holds the lock for the put alone, so a query on another thread sees the map either before or
// after it.
void ExperimentManager::putUserExperiment(const std::string& name, const Experiment& experiment) {
    MutexLock lock(stateMutex_);
    userExperimentsMap_.put(name, experiment);
}

// With unlessListed a name already waiting is skipped; without it the name is listed again and
// tracked once more. Two calls with true leave one entry, and a third with false makes it two.
void ExperimentManager::noteReallocated(const std::string& name, bool unlessListed) {
    int& count = reallocatedCount_[name];
    if (unlessListed && count > 0) return;
    ++count;
    reallocated_.push_back(name);
}

void ExperimentManager::handleExpAllocations(const std::string& syncId,
                                             const GameUserInfo& gameUserInfoHashMap) {
    VORN_ASSERT_MAIN_THREAD();
    reconciliationAwaitsFetch_ = false;  // whatever waited for a reconciliation has it now
    std::unordered_set<std::string> definedNames;
    definedNames.reserve(gameExperiments_.size());
    bool anyChanged = false;
    for (auto& [mapKey, def] : gameExperiments_) {
        // Entered before the definition is reconciled, so a hard-coded or failing definition still
        // counts as defined and dropUndefinedRecords leaves its record alone.
        definedNames.insert(def.expName);
        reconcileDefinition(def, anyChanged);
    }
    dropUndefinedRecords(definedNames);
    finishReconciliation(syncId, gameUserInfoHashMap, anyChanged);
}

// Settles one definition and stores the result. A failure is logged and ends this definition only:
// the put is not reached, so the stored record stays as it was and the loop goes on.
void ExperimentManager::reconcileDefinition(Experiment& def, bool& anyChanged) {
    const std::string name = def.expName;
    // Copied because settleVariant may load the stored record into def, while the key and the
    // comparison below need the version the definition came with.
    const std::string version = def.version;
    try {
        const int32_t versionNumber = requireInt32("the version of experiment " + name, version);
        if (versionNumber < 0) return;  // hard-coded: the hard-coded pass keeps its record
        const std::string key = name + "_" + version;
        const std::optional<Experiment> found = storedRecord(name);
        const Experiment stored = found ? *found : getExperiment(name);
        const int32_t v = settleVariant(def, stored, versionNumber, key);
        // The variants themselves are not compared. A definition at version "4" over a record at
        // "3" counts as changed even if the variant stays the same, and so does one whose key the
        // server's map lacks.
        const bool changed = serverSyncId_ != lastSyncedUser_ || !found || stored.version != version ||
                             !experimentsVariantsMap_.contains(key);
        kLog.info("handleExpAllocations ExpName: " + name + " " + std::string(boolText(changed)) + " " +
                  std::to_string(v));
        anyChanged = anyChanged || changed;
        // Read again from def rather than taken from versionNumber, since settleVariant may have
        // loaded a hard-coded record into it. If the version is now negative, the stored record is
        // left untouched.
        const auto finalVersion = parseInt32Strict(def.version);
        if (!(finalVersion && *finalVersion < 0)) putUserExperiment(name, def);
    } catch (...) {
        kLog.failure("handleExpAllocations skipped experiment " + name + " : ", std::current_exception());
    }
}

std::optional<Experiment> ExperimentManager::storedRecord(const std::string& name) const {
    MutexLock lock(stateMutex_);
    if (const Experiment* found = userExperimentsMap_.find(name)) return *found;
    return std::nullopt;
}

// Tries the sources in order of precedence: the server's assignment, a record of the same version,
// a hard-coded record, a re-split of an older record, a fresh draw. For a definition at version 5
// without a server assignment, a record at "5" keeps its variant, one at "-1" is loaded whole, one
// at "3" is re-split and one at "7" is drawn anew.
int32_t ExperimentManager::settleVariant(Experiment& def, const Experiment& stored, int32_t versionNumber,
                                         const std::string& key) {
    const std::string name = def.expName;
    const std::string version = def.version;
    // The key includes the version, so an assignment for "exp_3" does not match a definition at
    // version 4. applyAssignmentsReply builds its keys the same way: "exp:4:2" becomes "exp_4"
    // with variant 2.
    if (const int32_t* server = experimentsVariantsMap_.find(key)) {
        def.assignVariant(std::to_string(*server));
        return *server;
    }
    if (stored.expName == name && stored.version == version) {
        const int32_t v = stored.getChosenVariant();
        def.assignVariant(std::to_string(v));
        return v;
    }
    // A stored version that is no integer throws here, and reconcileDefinition then skips the
    // experiment.
    if (stored.expName == name &&
        requireInt32("the stored version of experiment " + name, stored.version) < 0) {
        const int32_t v = stored.getChosenVariant();
        def.initWithExp(stored);
        return v;
    }
    int32_t v = 0;
    if (stored.expName == name &&
        requireInt32("the stored version of experiment " + name, stored.version) < versionNumber)
        v = resplitOrDraw(def, stored, "handleExpAllocations");
    else
        v = def.allocateVariant();
    // Reached only by a re-split or a draw; variants taken from the server or kept from a record
    // are not tracked as allocations.
    noteReallocated(name, true);
    return v;
}

// Collects first and erases afterwards, so the loop does not change the map it walks and the
// logging happens without the lock.
void ExperimentManager::dropUndefinedRecords(const std::unordered_set<std::string>& definedNames) {
    std::vector<std::pair<std::string, std::string>> undefined;
    {
        MutexLock lock(stateMutex_);
        for (const auto& [name, record] : userExperimentsMap_)
            if (!definedNames.count(name)) undefined.emplace_back(name, record.version);
    }
    for (const auto& [name, recordVersion] : undefined) {
        const auto v = parseInt32Strict(recordVersion);
        // An unreadable version cannot show whether the record is hard-coded, so the record is
        // kept and the problem reported.
        if (!v) {
            kLog.failure("handleExpAllocations kept undefined experiment " + name + " : ",
                         std::make_exception_ptr(
                             notANumberError("the stored version of experiment " + name, recordVersion)));
        } else if (*v >= 0) {
            kLog.debug("Removing Experiment from userExperimentsMap " + name);
            MutexLock lock(stateMutex_);
            userExperimentsMap_.erase(name);
        } else {
            kLog.debug("Not removing Hardcoded version from userExperimentsMap " + name);
        }
    }
}

void ExperimentManager::finishReconciliation(const std::string& syncId,
                                             const GameUserInfo& gameUserInfoHashMap, bool anyChanged) {
    if (anyChanged) updateUserExpObject(syncId, gameUserInfoHashMap);
    // Moved after the definitions have compared it with serverSyncId_; set any earlier, it would
    // hide a change of player from them.
    lastSyncedUser_ = syncId;
    // Zero means no time is waiting. Clearing it keeps a later reconciliation from applying the
    // same time again.
    if (pendingUserExpUpdateTime_ != 0) {
        lastUserExpUpdateAt_ = pendingUserExpUpdateTime_;
        pendingUserExpUpdateTime_ = 0;
    }
    restoreExpOnLogin_ = false;
    fireReallocationTracking();
    saveUserExperiments();
}

void ExperimentManager::fireReallocationTracking() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    std::vector<std::string> names;
    // Emptied before the tracking starts, so a name whose tracking fails is not tried again in the
    // next round.
    names.swap(reallocated_);
    // Cleared along with the list; a leftover count would make noteReallocated skip the name from
    // then on.
    reallocatedCount_.clear();
    for (const std::string& name : names) {
        try {
            std::string paramVersion;
            std::optional<Experiment> record;
            {
                // Both values are copied out so that the host is called without the lock held.
                MutexLock lock(stateMutex_);
                if (const auto* table = experimentParameterInfo_.find(name)) paramVersion = table->version;
                if (const Experiment* found = userExperimentsMap_.find(name)) record = *found;
            }
            std::string c = record ? record->version : "";
            // Record version "4" with parameter version "2" is reported as "4.2"; without a
            // parameter table it is just "4".
            if (!paramVersion.empty()) c += "." + paramVersion;
            if (!record) throw std::out_of_range("no record of the experiment");
            const auto v = parseInt32Strict(record->chosenVariant);
            if (!v) notANumber("the chosen variant", record->chosenVariant);
            trackCounter(ExperimentConstants::TrackExperiment, name, c, Experiment::getVarForTracking(*v),
                         ExperimentConstants::TrackAllocate, "", "0");
        } catch (...) {
            kLog.failure("unable to find exp : " + name + " => ", std::current_exception());
        }
    }
}

}  // namespace VornCore
