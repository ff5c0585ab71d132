#include "core/vitals/experiment/ExperimentManager.h"

#include <any>
#include <cstdlib>
#include <stdexcept>
#include <unordered_set>

#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/FailureText.h"
#include "core/utils/NetworkUtils.h"
#include "core/utils/SplitText.h"
#include "core/utils/StrictNumbers.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/Logger.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/experiment/ExperimentConstants.h"
#include "core/vitals/experiment/ExperimentJson.h"
#include "core/vitals/track/MapText.h"

namespace VornCore {
namespace {

using Json = nlohmann::ordered_json;

constexpr ModuleLogger kLog{ExperimentManager::TAG};
// Deeper than any definitions document needs; keeps a hostile document from nesting the parser
// into the stack's end.
constexpr int kMaxDocumentDepth = 64;

std::invalid_argument notANumberError(std::string_view what, std::string_view text) {
    return std::invalid_argument(std::string(what) + " is not a decimal integer: \"" + std::string(text) +
                                 "\"");
}

[[noreturn]] void notANumber(std::string_view what, std::string_view text) {
    throw notANumberError(what, text);
}

int32_t requireInt32(std::string_view what, std::string_view text) {
    const auto v = parseInt32Strict(text);
    if (!v) notANumber(what, text);
    return *v;
}

// The text of a document value: a string's content, anything else as compact JSON.
std::string valueText(const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

Json parseDocument(const std::string& text) {
    return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDocumentDepth) throw std::invalid_argument("the document nests too deeply");
        return true;
    });
}

// Moves `def` on from the player's stored record with the least movement; a stored choice the
// lists cannot place (or a move with nowhere to go) is logged, reported and replaced by a fresh
// draw, so that one bad record never stops the pass it is part of.
int32_t resplitOrDraw(Experiment& def, const Experiment& stored, std::string_view operation) {
    try {
        return def.reallocateVariant(stored);
    } catch (...) {
        kLog.failure(std::string(operation) + " could not re-split " + def.expName + ", drawing afresh : ",
                     std::current_exception());
        return def.allocateVariant();
    }
}

// The host's counter sink with the empty "s" and "oppId" of the module's events.
void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                  const std::string& f, const std::string& g, const std::string& co) {
    auto h = Vorn::requireInstance()->bridgeSpecific();
    if (!h) throw std::logic_error("no host callbacks to report the event to");
    h->trackCounter(k, p, c, o, f, g, "", co, "");
}

std::string metadataText(const MetaData& metadata, const char* key) {
    if (!metadata) throw std::invalid_argument("no metadata");
    return std::any_cast<std::string>(metadata->at(key));
}

ExperimentManager::GameUserInfo metadataInfo(const MetaData& metadata) {
    if (!metadata) throw std::invalid_argument("no metadata");
    return std::any_cast<ExperimentManager::GameUserInfo>(metadata->at("gameUserInfoHashMap"));
}

MetaData makeMetadata(const std::string& syncId, const ExperimentManager::GameUserInfo& info) {
    auto metadata = std::make_shared<MetaDataMap>();
    (*metadata)["syncId"] = syncId;
    (*metadata)["gameUserInfoHashMap"] = info;
    return metadata;
}

}  // namespace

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

// ---------------------------------------------------------------------------------------------
// Configuration and the hard-coded file.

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
    std::optional<int32_t> interval;
    if (it != config.end() && it->is_number_integer())
        interval = it->is_number_unsigned()
                       ? (it->get<uint64_t>() <= INT32_MAX
                              ? std::optional<int32_t>(static_cast<int32_t>(it->get<uint64_t>()))
                              : std::nullopt)
                       : narrowToInt32(it->get<int64_t>());
    if (!interval)
        throw std::invalid_argument("the experiment configuration lacks the 32-bit integer \"syncInterval\"");
    syncInterval_ = *interval;
    hardCodedExpFilePath_ = textOf("hardCodedExpFilePath");
}

void ExperimentManager::initialiseModule(const Json& config, const std::string& syncId,
                                         const GameUserInfo& gameUserInfoHashMap) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    workerConfigured_ = false;
    try {
        readConfiguration(config);
        workerConfigured_ = true;
    } catch (...) {
        kLog.failure("Error while reading the experiment configuration in initialiseModule : ",
                     std::current_exception());
        return;
    }
    try {
        readHardCodedExpFromLocal();
    } catch (...) {
        kLog.failure("Error in readHardCodedExpFromLocal : ", std::current_exception());
    }
    loadUserExperiments(syncId, gameUserInfoHashMap);
    moduleInitialised_ = true;
}

void ExperimentManager::readHardCodedExpFromLocal() {
    kLog.info("inside readHardCodedExpFromLocal");
    kLog.debug(hardCodedExpFilePath_.find("assets") != std::string::npos
                   ? "readHardCodedExpFromLocal : trying to read data from assets"
                   : "readHardCodedExpFromLocal : trying to read data from string storage");
    std::string content;
    try {
        if (!fileManager_) throw std::logic_error("no file store");
        content = fileManager_->readFileAtPath(hardCodedExpFilePath_);
    } catch (...) {
        kLog.failure("error while reading readHardCodedExpFromLocal ", std::current_exception());
        content.clear();
    }
    if (!content.empty()) {
        kLog.debug(
            [&] { return "readHardCodedExpFromLocal : reading data from string storage, " + content; });
        try {
            const Json list = parseDocument(content);
            if (!list.is_array())
                throw std::invalid_argument("the hard-coded experiments are not a JSON array");
            auto field = [](const Json& entry, const char* key) -> std::string {
                auto it = entry.find(key);
                if (it == entry.end() || it->is_null()) return "";
                if (it->is_array() || it->is_object())
                    throw std::invalid_argument(std::string("\"") + key + "\" is not a plain value");
                return valueText(*it);
            };
            for (const Json& entry : list) {
                if (!entry.is_object())
                    throw std::invalid_argument("a hard-coded experiment is not a JSON object");
                const std::string name = field(entry, "expname");
                if (name.empty()) continue;
                const std::string info = field(entry, "iosInfo");
                field(entry, "androidInfo");
                if (info.empty()) continue;
                const std::string item = name + ":" + info;
                hardCodedIosInfo_ = hardCodedIosInfo_.empty() ? item : hardCodedIosInfo_ + ";" + item;
            }
        } catch (...) {
            kLog.failure("error while reading hardCodedExpInfo in readHardCodedExpFromLocal",
                         std::current_exception());
        }
    }
    kLog.debug("done readHardCodedExpFromLocal");
}

// ---------------------------------------------------------------------------------------------
// The definitions document.

void ExperimentManager::syncGameExperiments(const std::string& syncId, bool forceSync,
                                            const GameUserInfo& gameUserInfoHashMap) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    if (!moduleInitialised_) return;
    try {
        MetaData metadata = makeMetadata(syncId, gameUserInfoHashMap);
        const int64_t now = getCurrentTimeStamp();
        const int64_t since = std::llabs(now - lastGameExpDownloadAt_);
        bool passesBasicChecks = false;
        if (syncId.empty() || !hasNetworkAccess()) {
            kLog.info("Not syncing yet. SyncId missing or no network.");
        } else {
            passesBasicChecks = since >= syncInterval_;
        }
        kLog.debug("syncGameExperiments - ExpJsonDownload interval check, forceSync and passesBasicChecks: " +
                   std::to_string(since) + ", " + std::string(boolText(forceSync)) + ", " +
                   std::string(boolText(passesBasicChecks)));
        if (forceSync || passesBasicChecks) {
            lastGameExpDownloadAt_ = now;
            kLog.debug("syncGameExperiments - ExpJsonDownload call");
            kLog.debug("experiment download called");
            auto vorn = Vorn::requireInstance();
            auto h = vorn->bridgeSpecific();
            if (!h) throw std::logic_error("no host callbacks to name the game");
            const std::string url = VornConstants::MISC_WEB_SERVER_BASE() + "configs/" +
                                    VornConstants::getEnvString() + "/experiments/" +
                                    h->getFlutterGameShortName() + "/" + vorn->cli() + "/config.json";
            if (!downloadManager_) throw std::logic_error("no downloader");
            std::weak_ptr<int> alive = lifeToken_;
            downloadManager_->fetchFile(
                url, GAME_EXP_FILE_NAME, GAME_EXP_DIRECTORY,
                [this, alive](const std::string& content, const MetaData& md) {
                    if (!alive.expired()) loadGameExperiments(content, md);
                },
                std::move(metadata));
        }
        kLog.info("Done with syncGameExperiments");
    } catch (...) {
        kLog.failure("Error in syncGameExperiments : ", std::current_exception());
    }
}

ExperimentManager::ExperimentMap ExperimentManager::decodeGameExpData(const std::string& text) {
    ExperimentMap result;
    for (const std::string& item : splitKeepingEmpty(text, ';')) {
        if (item.empty()) continue;
        const std::vector<std::string> fields = splitKeepingEmpty(item, ':');
        if (fields.size() < 6)
            throw std::invalid_argument("the experiment item \"" + item + "\" has fewer than six fields");
        const int32_t androidSwitch = requireInt32("the android switch", fields[3]);
        const int32_t iosSwitch = requireInt32("the iOS switch", fields[4]);
        const std::string& probs = fields[5];
        if (probs.size() < 2)
            throw std::invalid_argument("the probability list of \"" + item +
                                        "\" is shorter than two characters");
        std::vector<Variant> variants;
        int32_t position = 0;
        for (const std::string& piece :
             splitKeepingEmpty(std::string_view(probs).substr(1, probs.size() - 2), ',')) {
            const auto prob = parseDecimalStrict(piece);
            if (!prob) throw std::invalid_argument("the probability \"" + piece + "\" is not a number");
            if (*prob < 0.0)
                throw std::invalid_argument("the probability \"" + piece + "\" of \"" + fields[0] +
                                            "\" is negative");
            variants.emplace_back(position++, *prob);
        }
        result.put(fields[0],
                   Experiment(fields[0], fields[1], "0", 0, androidSwitch, iosSwitch, std::move(variants)));
    }
    return result;
}

void ExperimentManager::handleExpParamsAllocation(const std::optional<std::string>& text) {
    VORN_ASSERT_MAIN_THREAD();
    if (!text || text->empty()) {
        kLog.debug(std::string("Experiments- handleExpParamsAllocation data is null : ") +
                   std::string(boolText(isFirstTimeParameterEnabled_)));
        return;
    }
    ParameterInfo newTable;
    Json hostMap = Json::object();
    bool changed = false;
    const ParameterInfo stored = parameterInfo();
    for (const std::string& item : splitKeepingEmpty(*text, ';')) {
        if (item.empty()) continue;
        const std::vector<std::string> fields = splitKeepingEmpty(item, ':');
        if (fields.size() < 4) continue;
        const std::string& name = fields[0];
        const int32_t version = requireInt32("the parameter version", fields[1]);
        if (const ParameterizedExperimentDataClass* table = stored.find(name)) {
            if (requireInt32("the stored parameter version", table->version) >= version) {
                newTable.put(name, *table);
                hostMap[name] = ParameterizedExperimentDataClass::paramsJson(table->params);
                continue;
            }
        }
        const std::vector<std::string> keys = splitKeepingEmpty(fields[2], ',');
        ParameterizedExperimentDataClass::Params params;
        for (size_t f = 3; f < fields.size(); ++f) {
            const std::vector<std::string> values = splitKeepingEmpty(fields[f], ',');
            for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
                params[keys[i]].push_back(values[i]);
        }
        hostMap[name] = ParameterizedExperimentDataClass::paramsJson(params);
        newTable.put(name, ParameterizedExperimentDataClass(std::to_string(version), std::move(params)));
        noteReallocated(name, false);
        changed = true;
    }
    if (!changed) return;
    {
        MutexLock lock(stateMutex_);
        experimentParameterInfo_ = std::move(newTable);
    }
    try {
        kLog.debug([&] {
            return "trying to sendUserExperimentsParamsToBridge called with jsonObj : " +
                   hostMap.dump(-1, ' ', false, Json::error_handler_t::replace);
        });
        if (!callbacks_.load())
            kLog.error("not able to sendUserExperimentsParamsToBridge since callbacks not registered");
        deliver(&IExperimentsCallbacks::updateExperimentsParams, std::move(hostMap), false);
    } catch (...) {
        kLog.failure("Error in sendUserExperimentsParamsToBridge : ", std::current_exception());
    }
}

void ExperimentManager::performHardCodedAllocations(const std::string& syncId,
                                                    const GameUserInfo& gameUserInfoHashMap) {
    VORN_ASSERT_MAIN_THREAD();
    if (hardCodedAllocationsDone_) return;
    hardCodedAllocationsDone_ = true;
    try {
        gameExperiments_ = decodeGameExpData(hardCodedIosInfo_);
        bool changed = false;
        for (auto& [key, def] : gameExperiments_) {
            // One bad stored record (a choice outside the hard-coded list, a version that is not
            // a number) costs only its own experiment; the others are still applied.
            try {
                const Experiment stored = getExperiment(def.expName);
                if (stored.expName.empty()) {
                    def.allocateVariant();
                    noteReallocated(def.expName, false);
                    trackCounter("debug", "experiment", "exp_null", def.expName, def.version, "", "0");
                } else if (requireInt32("the stored version", stored.version) ==
                           requireInt32("the hard-coded version", def.version)) {
                    continue;
                } else {
                    resplitOrDraw(def, stored, "performHardCodedAllocations");
                    noteReallocated(def.expName, false);
                    trackCounter("debug", "experiment", "version_mismatch", def.expName, def.version,
                                 stored.version, "0");
                }
                putUserExperiment(def.expName, def);
                changed = true;
            } catch (...) {
                kLog.failure("performHardCodedAllocations skipped experiment " + def.expName + " : ",
                             std::current_exception());
            }
        }
        if (changed) {
            updateUserExpObject(syncId, gameUserInfoHashMap);
            saveUserExperiments();
        }
    } catch (...) {
        kLog.failure("error while performHardCodedAllocations ", std::current_exception());
    }
}

// ---------------------------------------------------------------------------------------------
// User state.

std::string ExperimentManager::getUserExpFileName() const {
    const std::string gameId = Vorn::requireInstance()->gameId();
    if (gameId.find('/') != std::string::npos || gameId.find("..") != std::string::npos)
        throw std::invalid_argument("the game id \"" + gameId + "\" cannot name a file");
    return gameId + "-" + VornConstants::getEnvString() + "-" + USER_EXP_FILE_NAME;
}

Experiment ExperimentManager::getExperiment(const std::string& name) const {
    {
        MutexLock lock(stateMutex_);
        if (const Experiment* found = userExperimentsMap_.find(name)) return *found;
    }
    return Experiment(name, "0", "0", -1, 1, 1, {Variant(1, 1.0)});
}

void ExperimentManager::putUserExperiment(const std::string& name, const Experiment& experiment) {
    MutexLock lock(stateMutex_);
    userExperimentsMap_.put(name, experiment);
}

void ExperimentManager::noteReallocated(const std::string& name, bool unlessListed) {
    int& count = reallocatedCount_[name];
    if (unlessListed && count > 0) return;
    ++count;
    reallocated_.push_back(name);
}

ExperimentManager::ExperimentMap ExperimentManager::userExperiments() const {
    MutexLock lock(stateMutex_);
    return userExperimentsMap_;
}

ExperimentManager::ParameterInfo ExperimentManager::parameterInfo() const {
    MutexLock lock(stateMutex_);
    return experimentParameterInfo_;
}

std::string ExperimentManager::userMapText(const ExperimentMap& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, e] : map) {
        out += (first ? "" : ", ") + name + "=" + e.toString();
        first = false;
    }
    return out + "}";
}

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
        if (content.empty()) {
            noLocalUserExperiments_ = true;
            performHardCodedAllocations(syncId, gameUserInfoHashMap);
            fireReallocationTracking();
            return;
        }
        try {
            ExperimentData data = ExperimentData::fromJsonText(content);
            if (data.arr.empty()) noLocalUserExperiments_ = true;
            {
                MutexLock lock(stateMutex_);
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

void ExperimentManager::loadGameExperiments(const std::string& content, const MetaData& metadata) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    kLog.debug([&] { return "loadGameExperiments called " + content; });
    Json document;
    try {
        document = parseDocument(content);
        if (!document.is_object())
            throw std::invalid_argument("the definitions document is not a JSON object");
    } catch (...) {
        kLog.logged("Error decoding game experiments JSON: ", std::current_exception());
        return;
    }
    try {
        const std::string syncId = metadataText(metadata, "syncId");
        const GameUserInfo info = metadataInfo(metadata);
        if (document.empty() || !document.contains("e")) {
            kLog.error("Error decoding game experiments JSON " + content);
            return;
        }
        kLog.debug([&] {
            return "Experiments- ExpJsonDownload done " +
                   document.dump(-1, ' ', false, Json::error_handler_t::replace);
        });
        kLog.debug("Experiments- Client lastUpdate: " + std::to_string(lastGameExpUpdate_));
        std::optional<int32_t> lu;
        if (auto it = document.find("lu"); it != document.end()) {
            if (it->is_number_unsigned()) {
                if (it->get<uint64_t>() <= INT32_MAX) lu = static_cast<int32_t>(it->get<uint64_t>());
            } else if (it->is_number_integer()) {
                lu = narrowToInt32(it->get<int64_t>());
            } else if (it->is_string()) {
                lu = parseInt32Strict(it->get_ref<const std::string&>());
            }
        }
        if (!lu) return;
        const std::string eText = valueText(document.at("e"));
        const bool hasP = document.contains("p");
        const std::optional<std::string> pText =
            hasP ? std::optional<std::string>(valueText(document.at("p"))) : std::nullopt;
        const bool held = pendingUserExpUpdateTime_ != 0 || restoreExpOnLogin_;

        if (!held && *lu <= lastGameExpUpdate_) {
            bool paramsApplied = false;
            if (!gameExperimentsFromDocument_) {
                // First sight of the unchanged document in this process: its definitions are
                // what a later reconciliation must see, not only the hard-coded ones.
                try {
                    gameExperiments_ = decodeGameExpData(eText);
                    gameExperimentsFromDocument_ = true;
                    if (hasP) {
                        handleExpParamsAllocation(pText);
                        paramsApplied = true;
                        isFirstTimeParameterEnabled_ = false;
                        fireReallocationTracking();
                    }
                } catch (...) {
                    kLog.failure("Error decoding game experiments JSON: ", std::current_exception());
                }
            }
            if (hasP && isFirstTimeParameterEnabled_ && !paramsApplied) {
                kLog.debug(
                    "Experiments- loadGameExperiments else if condition isFirstTimeParameterEnabled : "
                    "true");
                handleExpParamsAllocation(pText);
                isFirstTimeParameterEnabled_ = false;
                fireReallocationTracking();
            }
            postExperimentsLoad();
        } else if (!held) {
            // Decoded before the old definitions go, so a malformed list leaves them in place.
            ExperimentMap decoded = decodeGameExpData(eText);
            gameExperiments_ = std::move(decoded);
            gameExperimentsFromDocument_ = true;
            lastGameExpUpdate_ = *lu;
            if (hasP) handleExpParamsAllocation(pText);
            isFirstTimeParameterEnabled_ = false;
            // The reconciliation follows the "fe" answer, or its failure if it fails.
            reconciliationAwaitsFetch_ = true;
            fetchUserExp(syncId, info, false, 0);
        } else {
            ExperimentMap decoded = decodeGameExpData(eText);
            gameExperiments_ = std::move(decoded);
            gameExperimentsFromDocument_ = true;
            lastGameExpUpdate_ = *lu;
            kLog.debug(std::string("Experiments - Game Experiments Info: ") + std::string(boolText(hasP)));
            if (hasP) handleExpParamsAllocation(pText);
            handleExpAllocations(syncId, info);
            isFirstTimeParameterEnabled_ = false;
            localDataAvailable_ = true;
            postExperimentsLoad();
        }
    } catch (...) {
        kLog.failure("Error decoding game experiments JSON: ", std::current_exception());
    }
}

// ---------------------------------------------------------------------------------------------
// The reconciliation.

void ExperimentManager::handleExpAllocations(const std::string& syncId,
                                             const GameUserInfo& gameUserInfoHashMap) {
    VORN_ASSERT_MAIN_THREAD();
    reconciliationAwaitsFetch_ = false;  // whatever waited for a reconciliation has it now
    std::unordered_set<std::string> definedNames;
    definedNames.reserve(gameExperiments_.size());
    bool anyChanged = false;
    for (auto& [mapKey, def] : gameExperiments_) {
        const std::string name = def.expName;
        const std::string version = def.version;
        definedNames.insert(name);
        try {
            const int32_t versionNumber = requireInt32("the version of experiment " + name, version);
            if (versionNumber < 0) continue;
            const std::string key = name + "_" + version;
            bool hasStored = false;
            Experiment stored;
            {
                MutexLock lock(stateMutex_);
                if (const Experiment* found = userExperimentsMap_.find(name)) {
                    stored = *found;
                    hasStored = true;
                }
            }
            if (!hasStored) stored = getExperiment(name);

            int32_t v = 0;
            if (const int32_t* server = experimentsVariantsMap_.find(key)) {
                v = *server;
                def.assignVariant(std::to_string(v));
            } else if (stored.expName == name && stored.version == version) {
                v = stored.getChosenVariant();
                def.assignVariant(std::to_string(v));
            } else if (stored.expName == name &&
                       requireInt32("the stored version of experiment " + name, stored.version) < 0) {
                v = stored.getChosenVariant();
                def.initWithExp(stored);
            } else if (stored.expName == name && requireInt32("the stored version of experiment " + name,
                                                              stored.version) < versionNumber) {
                v = resplitOrDraw(def, stored, "handleExpAllocations");
                noteReallocated(name, true);
            } else {
                v = def.allocateVariant();
                noteReallocated(name, true);
            }

            const bool changed = serverSyncId_ != lastSyncedUser_ || !hasStored ||
                                 stored.version != version || !experimentsVariantsMap_.contains(key);
            kLog.info("handleExpAllocations ExpName: " + name + " " + std::string(boolText(changed)) + " " +
                      std::to_string(v));
            anyChanged = anyChanged || changed;
            const auto finalVersion = parseInt32Strict(def.version);
            if (!(finalVersion && *finalVersion < 0)) putUserExperiment(name, def);
        } catch (...) {
            kLog.failure("handleExpAllocations skipped experiment " + name + " : ", std::current_exception());
        }
    }

    std::vector<std::pair<std::string, std::string>> undefined;
    {
        MutexLock lock(stateMutex_);
        for (const auto& [name, record] : userExperimentsMap_)
            if (!definedNames.count(name)) undefined.emplace_back(name, record.version);
    }
    for (const auto& [name, recordVersion] : undefined) {
        const auto v = parseInt32Strict(recordVersion);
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

    if (anyChanged) updateUserExpObject(syncId, gameUserInfoHashMap);
    lastSyncedUser_ = syncId;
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
    names.swap(reallocated_);
    reallocatedCount_.clear();
    for (const std::string& name : names) {
        try {
            std::string paramVersion;
            std::optional<Experiment> record;
            {
                MutexLock lock(stateMutex_);
                if (const auto* table = experimentParameterInfo_.find(name)) paramVersion = table->version;
                if (const Experiment* found = userExperimentsMap_.find(name)) record = *found;
            }
            std::string c = record ? record->version : "";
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

// ---------------------------------------------------------------------------------------------
// Saving and deliveries.

ExperimentManager::State ExperimentManager::snapshot() const {
    VORN_ASSERT_MAIN_THREAD();
    State state;
    {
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
    state.saveInProgress = saveFlags_->inProgress.load();
    state.latestFetch = latestFetch_;
    state.latestFetchAnswered = latestFetchAnswered_;
    state.droppedFetchReplies = droppedFetchReplies_;
    state.reconciliationAwaitsFetch = reconciliationAwaitsFetch_;
    return state;
}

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

void ExperimentManager::saveUserExperiments() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    try {
        kLog.info(std::string("inside saveUserExperiments with saveInProgress : ") +
                  std::string(boolText(saveFlags_->inProgress.load())));
        if (saveFlags_->inProgress.load()) {
            saveFlags_->requestedMeanwhile.store(true);
            kLog.info("inside saveUserExperiments return : true");
            return;
        }
        saveFlags_->inProgress.store(true);
        try {
            const std::string fileName = getUserExpFileName();
            if (!fileManager_) throw std::logic_error("no file store");
            std::weak_ptr<int> alive = lifeToken_;
            CoRoutineHelper::runInCoRoutine(
                [this, alive, data = fileData(), fileName, files = fileManager_, flags = saveFlags_] {
                    try {
                        if (auto failure = files->writeFileAsString(fileName, data.toJsonText()))
                            std::rethrow_exception(failure);
                    } catch (...) {
                        kLog.logged("Experiments: CoRoutineHelper Exception when writing experiments. ",
                                    std::current_exception());
                    }
                    flags->inProgress.store(false);
                    if (flags->requestedMeanwhile.exchange(false)) {
                        // A save came while this write ran: write the newer state now.
                        CoRoutineHelper::runInCoRoutineMain([this, alive] {
                            if (!alive.expired()) saveUserExperiments();
                        });
                    }
                });
        } catch (...) {
            kLog.failure("Experiments: Exception when writing experiments. ", std::current_exception());
            saveFlags_->inProgress.store(false);
        }
        sendUserExperimentsMapToBridge();
    } catch (...) {
        kLog.failure("Error in saveUserExperiments : ", std::current_exception());
    }
}

Json ExperimentManager::variantMapPayload() const {
    Json payload = Json::object();
    MutexLock lock(stateMutex_);
    for (const auto& [name, e] : userExperimentsMap_)
        ExperimentJson::appendUnique(payload, name, e.getChosenVariant());
    return payload;
}

Json ExperimentManager::loadState() const {
    Json state = Json::object();
    state["lastUserExpUpdateAt"] = lastUserExpUpdateAt_;
    state["localDataAvailable"] = localDataAvailable_;
    state["lastGameExpUpdate"] = lastGameExpUpdate_;
    state["restoreExpOnLogin"] = restoreExpOnLogin_;
    return state;
}

void ExperimentManager::deliver(void (IExperimentsCallbacks::*operation)(const VornNativeResponse&),
                                Json payload, bool buildLoadStateWhenRun) {
    std::weak_ptr<int> alive = lifeToken_;
    CoRoutineHelper::runInCoRoutineMain([this, alive, operation, payload = std::move(payload),
                                         buildLoadStateWhenRun] {
        if (alive.expired()) return;
        auto callbacks = callbacks_.load();
        if (!callbacks) return;
        ((*callbacks).*operation)(VornNativeResponse(true, buildLoadStateWhenRun ? loadState() : payload));
    });
}

void ExperimentManager::sendUserExperimentsMapToBridge() noexcept {
    try {
        Json payload = variantMapPayload();
        kLog.debug([&] {
            return "trying to sendUserExperimentsMapToBridge called with jsonObj : " +
                   payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        });
        if (!callbacks_.load())
            kLog.error("not able to sendUserExperimentsMapToBridge since callbacks not registered");
        deliver(&IExperimentsCallbacks::updateUserExperimentsMap, std::move(payload), false);
    } catch (...) {
        kLog.failure("error while sendUserExperimentsMapToBridge : ", std::current_exception());
    }
}

void ExperimentManager::postExperimentsLoad() noexcept {
    guardReporting(kLog.tag(), "Error in postExperimentsLoad : ", [&] {
        deliver(&IExperimentsCallbacks::postExperimentsLoad, Json::object(), true);
    });
}

void ExperimentManager::postExperimentsFetch() noexcept {
    guardReporting(kLog.tag(), "Error in postExperimentsFetch : ", [&] {
        deliver(&IExperimentsCallbacks::postExperimentsFetch, Json::object(), true);
    });
}

// ---------------------------------------------------------------------------------------------
// The worker seams.

Json ExperimentManager::workerRequestData(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                                          bool withUserExp) const {
    Json data = Json::object();
    data["sid"] = syncId;
    data["cli"] = Vorn::requireInstance()->cli();
    if (withUserExp) {
        std::string userExp;
        MutexLock lock(stateMutex_);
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
        metadata = makeMetadata(syncId, gameUserInfoHashMap);
        try {
            sendWorkerRequest(ACTION_FETCH, workerRequestData(syncId, gameUserInfoHashMap, false), metadata);
        } catch (...) {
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
    if (serverSyncId) serverSyncId_ = *serverSyncId;
    experimentsVariantsMap_ = std::move(assignments);
    const std::string syncId = metadataText(metadata, "syncId");
    const GameUserInfo info = metadataInfo(metadata);
    if (pendingUserExpUpdateTime_ != 0 || restoreExpOnLogin_) {
        syncGameExperiments(syncId, true, info);
    } else {
        handleExpAllocations(syncId, info);
        localDataAvailable_ = true;
        postExperimentsLoad();
    }
    postExperimentsFetch();
}

void ExperimentManager::runAwaitedReconciliation(const MetaData& metadata) noexcept {
    if (!reconciliationAwaitsFetch_) return;
    reconciliationAwaitsFetch_ = false;
    try {
        kLog.info("Experiments- the fe fetch ended without assignments: reconciling with the stored ones");
        handleExpAllocations(metadataText(metadata, "syncId"), metadataInfo(metadata));
        localDataAvailable_ = true;
        postExperimentsLoad();
    } catch (...) {
        kLog.failure("Error in experimentsSyncRespHandler : ", std::current_exception());
    }
}

}  // namespace VornCore
