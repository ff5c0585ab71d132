// The persistence of ExperimentManager: the user-experiments file is read at set-up and written
// whole on the background pool from a copy of the state, one write at a time.

#include <stdexcept>

#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/experiment/ExperimentManager.h"
#include "core/vitals/experiment/ExperimentManagerSupport.h"
#include "core/vitals/track/MapText.h"

namespace VornCore {
namespace {

using Json = nlohmann::ordered_json;
using namespace ExperimentManagerSupport;

}  // namespace

// Gives each pair of game id and environment its own file: the id "g" in the environment "dev"
// starts the name with "g-dev-". An id containing a slash or two dots in a row throws, since it
// could point outside a single file name; the load and save paths both catch that.
std::string ExperimentManager::getUserExpFileName() const {
    const std::string gameId = Vorn::requireInstance()->gameId();
    if (gameId.find('/') != std::string::npos || gameId.find("..") != std::string::npos)
        throw std::invalid_argument("the game id \"" + gameId + "\" cannot name a file");
    return gameId + "-" + VornConstants::getEnvString() + "-" + USER_EXP_FILE_NAME;
}

// Returns a copy made under the lock, so a caller can walk it without holding the mutex, and
// changes to it do not reach the stored map.
ExperimentManager::ExperimentMap ExperimentManager::userExperiments() const {
    MutexLock lock(stateMutex_);
    return userExperimentsMap_;
}

ExperimentManager::ParameterInfo ExperimentManager::parameterInfo() const {
    MutexLock lock(stateMutex_);
    return experimentParameterInfo_;
}

// Formats the map for the debug log as {a=..., b=...}; an empty map gives {}.
std::string ExperimentManager::userMapText(const ExperimentMap& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, e] : map) {
        out += (first ? "" : ", ") + name + "=" + e.toString();
        first = false;
    }
    return out + "}";
}

// Restores the saved state and then applies the shipped definitions, which have to be read
// already. The stored records must be in memory first, because performHardCodedAllocations
// compares versions against them and runs once per process.
void ExperimentManager::loadUserExperiments(const std::string& syncId,
                                            const GameUserInfo& gameUserInfoHashMap) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    try {
        kLog.debug([&] {
            return "inside loadUserExperiments with syncId, gameUserInfoHashMap : " + syncId + ", " +
                   mapText(gameUserInfoHashMap);
        });
        std::string content;
        try {
            if (!fileManager_) throw std::logic_error("no file store");
            if (auto failure = fileManager_->readFileChecked(getUserExpFileName(), content)) {
                // Damaged, not missing: the first-start path below saves over it, so keep it.
                fileManager_->setFileAside(getUserExpFileName(), "unreadable");
                std::rethrow_exception(failure);
            }
        } catch (...) {
            kLog.failure("error while reading userExperiment in loadUserExperiments",
                         std::current_exception());
            content.clear();
        }
        // Covers a first start as well as a failed read. This path returns early, without raising
        // localDataAvailable_ or calling postExperimentsLoad.
        if (content.empty()) {
            noLocalUserExperiments_ = true;
            performHardCodedAllocations(syncId, gameUserInfoHashMap);
            fireReallocationTracking();
            return;
        }
        try {
            // Decoded into a local object first, so a text that fails to decode leaves the members
            // below unchanged.
            ExperimentData data = ExperimentData::fromJsonText(content);
            if (data.arr.empty()) noLocalUserExperiments_ = true;
            {
                MutexLock lock(stateMutex_);
                // A record already in memory wins over the one in the file, and of two file
                // records with the same name the first is kept.
                for (const Experiment& e : data.arr)
                    if (!userExperimentsMap_.contains(e.expName))
                        userExperimentsMap_.put(e.expName, e.copy());
                experimentParameterInfo_ = std::move(data.experimentParameterInfo);
            }
            lastSyncedUser_ = data.lastSyncedUser;
            lastGameExpUpdate_ = data.lastGameExpUpdate;
            lastUserExpUpdateAt_ = data.lastUserExpUpdateAt;
            lastUserExperimentsSync_ = data.lastUserExperimentsSync;
            experimentsVariantsMap_ = std::move(data.experimentsVariantsMap);
            // The stored value can switch the flag off but not back on: false on either side gives
            // false.
            isFirstTimeParameterEnabled_ = isFirstTimeParameterEnabled_ && data.isFirstTimeParameterEnabled;
        } catch (...) {
            kLog.failure("error while reading userExperiment in parse ", std::current_exception());
            // The player's stored assignments: keep them before the next save replaces the file.
            fileManager_->setFileAside(getUserExpFileName(), "undecodable");
        }
        kLog.debug([&] {
            return "loadUserExperiments - Experiments file read, userExperimentsMap, lastSyncedUser, "
                   "lastGameExpUpdate, "
                   "lastUserExpUpdateAt and lastUserExperimentsSync: " +
                   userMapText(userExperiments()) + " " + lastSyncedUser_ + " " +
                   std::to_string(lastGameExpUpdate_) + " " + std::to_string(lastUserExpUpdateAt_) + " " +
                   std::to_string(lastUserExperimentsSync_);
        });
        // A file that decoded to an empty list skips this block. One that failed to decode goes
        // through it, since the flag is not set on that path, and the hard-coded allocations start
        // from what is in memory.
        if (!noLocalUserExperiments_) {
            kLog.debug("loadUserExperiments Experiments file Load Done");
            performHardCodedAllocations(syncId, gameUserInfoHashMap);
            fireReallocationTracking();
        }
        localDataAvailable_ = true;
        sendUserExperimentsMapToBridge();
        postExperimentsLoad();
    } catch (...) {
        kLog.failure("Error in loadUserExperiments : ", std::current_exception());
    }
}

// Takes the snapshot that a save writes. The lock covers the two maps; the other members are read
// without it, so this has to be called on the main thread, before the work moves to the pool.
ExperimentData ExperimentManager::fileData() const {
    ExperimentData data;
    {
        MutexLock lock(stateMutex_);
        data.arr.reserve(userExperimentsMap_.size());
        for (const auto& [name, e] : userExperimentsMap_) data.arr.push_back(e);
        data.experimentParameterInfo = experimentParameterInfo_;
    }
    data.lastSyncedUser = lastSyncedUser_;
    data.lastGameExpUpdate = lastGameExpUpdate_;
    data.lastUserExpUpdateAt = lastUserExpUpdateAt_;
    data.lastUserExperimentsSync = lastUserExperimentsSync_;
    data.experimentsVariantsMap = experimentsVariantsMap_;
    data.isFirstTimeParameterEnabled = isFirstTimeParameterEnabled_;
    return data;
}

// Starts a background write of the current state, or notes the request if a write is already
// running. The game is sent the map without waiting for the write, and also when the write could
// not be started.
void ExperimentManager::saveUserExperiments() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    try {
        kLog.info(std::string("inside saveUserExperiments with saveInProgress : ") +
                  std::string(boolText(saveFlags_->inProgress.load())));
        if (saveFlags_->inProgress.load()) {
            // Requests made during a write collapse into one: three calls while it runs lead to a
            // single further write, which takes the state as it is by then.
            saveFlags_->requestedMeanwhile.store(true);
            kLog.info("inside saveUserExperiments return : true");
            return;
        }
        saveFlags_->inProgress.store(true);
        try {
            const std::string fileName = getUserExpFileName();
            if (!fileManager_) throw std::logic_error("no file store");
            std::weak_ptr<int> alive = lifeToken_;
            // fileData() is evaluated here on the calling thread, while turning it into JSON
            // happens inside the job. The file store and the flags are captured on their own so
            // that the job does not reach them through this.
            CoRoutineHelper::runInCoRoutine(
                [this, alive, data = fileData(), fileName, files = fileManager_, flags = saveFlags_] {
                    try {
                        if (auto failure = files->writeFileAsString(fileName, data.toJsonText()))
                            std::rethrow_exception(failure);
                    } catch (...) {
                        kLog.logged("Experiments: CoRoutineHelper Exception when writing experiments. ",
                                    std::current_exception());
                    }
                    // Cleared before the follow-up is posted; otherwise that save would find a
                    // write in progress and merely record another request. This point is reached
                    // after a failed write too.
                    flags->inProgress.store(false);
                    if (flags->requestedMeanwhile.exchange(false)) {
                        // A save came while this write ran: write the newer state now.
                        CoRoutineHelper::runInCoRoutineMain([this, alive] {
                            // The token is tested on the main thread, right before the call,
                            // because the manager may have gone while the write ran.
                            if (!alive.expired()) saveUserExperiments();
                        });
                    }
                });
        } catch (...) {
            kLog.failure("Experiments: Exception when writing experiments. ", std::current_exception());
            // Without this reset a job that could not be started would leave the flag up, and
            // later saves would return early.
            saveFlags_->inProgress.store(false);
        }
        sendUserExperimentsMapToBridge();
    } catch (...) {
        kLog.failure("Error in saveUserExperiments : ", std::current_exception());
    }
}

}  // namespace VornCore
