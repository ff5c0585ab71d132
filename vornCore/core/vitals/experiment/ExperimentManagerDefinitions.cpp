// The definitions of ExperimentManager: the hard-coded file the game ships (read once at set-up
// and applied once per process) and the definitions document of the configuration server (its
// "e" list of experiments and its "p" list of parameter tables). All of it runs on the main
// thread.

#include <cstdlib>
#include <stdexcept>

#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/utils/NetworkUtils.h"
#include "core/utils/SplitText.h"
#include "core/utils/StrictNumbers.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/experiment/ExperimentManager.h"
#include "core/vitals/experiment/ExperimentManagerSupport.h"

namespace VornCore {
namespace {

using Json = nlohmann::ordered_json;
using namespace ExperimentManagerSupport;

// Deeper than any definitions document needs; keeps a hostile document from nesting the parser
// into the stack's end.
constexpr int kMaxDocumentDepth = 64;

// The text of a document value: a string's content, anything else as compact JSON.
std::string valueText(const Json& v) {
    // get returns the bare characters where dump would keep the quotes: the JSON string "a:1"
    // becomes a:1, the number 7 becomes 7, and a JSON null becomes the word null.
    return v.is_string() ? v.get<std::string>() : v.dump();
}

Json parseDocument(const std::string& text) {
    // The parser reports its current depth with each event. An exception thrown here leaves
    // Json::parse and reaches the caller's catch, so no partly built document comes back;
    // returning true keeps the value just read.
    return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDocumentDepth) throw std::invalid_argument("the document nests too deeply");
        return true;
    });
}

// The document's "lu" (its update time): a 32-bit integer, as a number or a decimal text.
std::optional<int32_t> documentUpdateTime(const Json& document) {
    // A document without this key gives no value, and applyDefinitionsDocument then ignores all of
    // it, its "e" and "p" included.
    auto it = document.find("lu");
    if (it == document.end()) return std::nullopt;
    return it->is_string() ? parseInt32Strict(it->get_ref<const std::string&>()) : jsonInt32(*it);
}

}  // namespace

// Gathers the shipped experiments into hardCodedIosInfo_, the text that
// performHardCodedAllocations decodes, so it has to run first. Failures are logged and not passed
// on, and items gathered before a bad entry stay. The text is appended to, so a second call would
// list the same experiments again.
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
        // An unreadable file is handled like an empty one: the parsing below is skipped and
        // hardCodedIosInfo_ stays as it was.
        content.clear();
    }
    if (!content.empty()) {
        kLog.debug(
            [&] { return "readHardCodedExpFromLocal : reading data from string storage, " + content; });
        try {
            const Json list = parseDocument(content);
            if (!list.is_array())
                throw std::invalid_argument("the hard-coded experiments are not a JSON array");
            // Reads one plain value as text. A missing or null key gives an empty string, which
            // the loop treats as a reason to skip the entry, while an array or object throws and
            // ends the reading of the whole list.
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
                // The result is dropped; the call matters for its check alone, since an
                // "androidInfo" that is an array or object throws here as it would for the other
                // keys.
                field(entry, "androidInfo");
                if (info.empty()) continue;
                // Builds the item format that decodeGameExpData splits: the name "a" with the info
                // "3:x:1:1:[0.5,0.5]" gives "a:3:x:1:1:[0.5,0.5]". Items are joined with a
                // semicolon, so the info has to supply the five fields after the name.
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

// Downloads the definitions document and hands it to loadGameExperiments. Without forceSync it
// needs a sync id, a network and an elapsed syncInterval_; with forceSync those three checks do
// not hold the download back. Exceptions end in the log because the method is noexcept.
void ExperimentManager::syncGameExperiments(const std::string& syncId, bool forceSync,
                                            const GameUserInfo& gameUserInfoHashMap) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    if (!moduleInitialised_) return;
    try {
        MetaData metadata = makeMetadata(syncId, gameUserInfoHashMap);
        const int64_t now = getCurrentTimeStamp();
        // The absolute difference keeps a clock that was set back from blocking the download: with
        // now 1000, a last download at 5000 and an interval of 3000, the distance is 4000 and the
        // check passes, where the signed value -4000 would fail.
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
            // Stamped before the request goes out, so an attempt that fails also starts a new
            // interval for unforced calls.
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
            // The callback holds the token weakly and tests it before touching this, because the
            // answer can come after the manager is gone.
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

// Decodes items such as "a:3:x:1:1:[0.5,0.5]": split at the colons, field 0 is the name, 3 and 4
// are the platform switches and 5 is the probability list. Field 2 must be present but is not
// read. One malformed item throws and no map is returned, so callers that assign the result keep
// their old definitions.
ExperimentManager::ExperimentMap ExperimentManager::decodeGameExpData(const std::string& text) {
    ExperimentMap result;
    for (const std::string& item : splitKeepingEmpty(text, ';')) {
        // Blank items are passed over, so a trailing semicolon is harmless and an empty text gives
        // an empty map.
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
        // The first and last characters are cut off without looking at what they are, which is why
        // at least two are required. "[0.5,0.5]" leaves "0.5,0.5" and gives variant 0 and variant
        // 1 with 0.5 each; a variant's number is its position in the list.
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

// Merges the document's parameter tables with the stored ones by version. The item
// "t:2:k1,k2:a,b:c,d" is name, version, keys and then one row per field, and it becomes k1 = [a,
// c] and k2 = [b, d]. A version that is not an integer throws before the stored tables are
// replaced.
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
    // A copy taken under the lock, so the comparison below runs without holding it.
    const ParameterInfo stored = parameterInfo();
    for (const std::string& item : splitKeepingEmpty(*text, ';')) {
        if (item.empty()) continue;
        const std::vector<std::string> fields = splitKeepingEmpty(item, ':');
        if (fields.size() < 4) continue;
        const std::string& name = fields[0];
        const int32_t version = requireInt32("the parameter version", fields[1]);
        if (const ParameterizedExperimentDataClass* table = stored.find(name)) {
            // The stored table wins unless the document's version is higher: with 3 stored,
            // versions 2 and 3 keep it and 4 rebuilds it from the document.
            if (requireInt32("the stored parameter version", table->version) >= version) {
                newTable.put(name, *table);
                // Kept tables go into the host map as well, because the game is sent the merged
                // set and not just the tables that changed.
                hostMap[name] = ParameterizedExperimentDataClass::paramsJson(table->params);
                continue;
            }
        }
        const std::vector<std::string> keys = splitKeepingEmpty(fields[2], ',');
        ParameterizedExperimentDataClass::Params params;
        for (size_t f = 3; f < fields.size(); ++f) {
            const std::vector<std::string> values = splitKeepingEmpty(fields[f], ',');
            // Stops at the shorter of the two lists: with keys k1,k2 the row "a" adds a value to
            // k1 and none to k2, so the columns can differ in length.
            for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
                params[keys[i]].push_back(values[i]);
        }
        hostMap[name] = ParameterizedExperimentDataClass::paramsJson(params);
        newTable.put(name, ParameterizedExperimentDataClass(std::to_string(version), std::move(params)));
        noteReallocated(name, false);
        changed = true;
    }
    // Without a newer version neither the stored tables nor the game are touched. Once one table
    // is new, the whole set is replaced, and a stored table whose name is absent from the text is
    // dropped.
    if (!changed) return;
    {
        // The lock covers just the replacement; the delivery to the game happens after it is
        // released.
        MutexLock lock(stateMutex_);
        experimentParameterInfo_ = std::move(newTable);
    }
    deliverToGame("sendUserExperimentsParamsToBridge", "Error in sendUserExperimentsParamsToBridge : ",
                  &IExperimentsCallbacks::updateExperimentsParams, [&] { return std::move(hostMap); });
}

// Applies the shipped definitions to the player's stored experiments. An unknown experiment gets a
// fresh variant, a changed version goes through resplitOrDraw, and an equal version leaves the
// stored record alone.
void ExperimentManager::performHardCodedAllocations(const std::string& syncId,
                                                    const GameUserInfo& gameUserInfoHashMap) {
    VORN_ASSERT_MAIN_THREAD();
    if (hardCodedAllocationsDone_) return;
    // Set before the work starts, so a failure further down is not retried by a later call.
    hardCodedAllocationsDone_ = true;
    try {
        gameExperiments_ = decodeGameExpData(hardCodedIosInfo_);
        bool changed = false;
        // Taken by reference, so a variant allocated here is also kept in gameExperiments_.
        for (auto& [key, def] : gameExperiments_) {
            // One bad stored record (a choice outside the hard-coded list, a version that is not
            // a number) costs only its own experiment; the others are still applied.
            try {
                const Experiment stored = getExperiment(def.expName);
                // An empty name in the returned record means that nothing is stored for this
                // experiment yet.
                if (stored.expName.empty()) {
                    def.allocateVariant();
                    noteReallocated(def.expName, false);
                    trackCounter("debug", "experiment", "exp_null", def.expName, def.version, "", "0");
                } else if (requireInt32("the stored version", stored.version) ==
                           requireInt32("the hard-coded version", def.version)) {
                    // Leaves changed as it is, so a start on which all versions match writes no
                    // file.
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
            // Comes before the save because saveUserExperiments copies the state at the moment it
            // is called.
            updateUserExpObject(syncId, gameUserInfoHashMap);
            saveUserExperiments();
        }
    } catch (...) {
        kLog.failure("error while performHardCodedAllocations ", std::current_exception());
    }
}

// Entry point for a downloaded document. A text that does not parse, or whose root is not an
// object, is dropped here before any experiment state is touched.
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
        applyDefinitionsDocument(document, content, metadata);
    } catch (...) {
        kLog.failure("Error decoding game experiments JSON: ", std::current_exception());
    }
}

void ExperimentManager::applyDefinitionsDocument(const Json& document, const std::string& content,
                                                 const MetaData& metadata) {
    const std::string syncId = metadataText(metadata, "syncId");
    const GameUserInfo info = metadataInfo(metadata);
    // The "e" list is required, as document.at("e") further down would throw without it; "p" may
    // be absent.
    if (document.empty() || !document.contains("e")) {
        kLog.error("Error decoding game experiments JSON " + content);
        return;
    }
    kLog.debug([&] {
        return "Experiments- ExpJsonDownload done " +
               document.dump(-1, ' ', false, Json::error_handler_t::replace);
    });
    kLog.debug("Experiments- Client lastUpdate: " + std::to_string(lastGameExpUpdate_));
    const std::optional<int32_t> lu = documentUpdateTime(document);
    if (!lu) return;
    const std::string eText = valueText(document.at("e"));
    const std::optional<std::string> pText =
        document.contains("p") ? std::optional<std::string>(valueText(document.at("p"))) : std::nullopt;
    // Held: the download was forced by the answer to the fetch for an update time or a login
    // restore, so the reconciliation runs at once.
    const bool held = pendingUserExpUpdateTime_ != 0 || restoreExpOnLogin_;

    // With 100 stored, a document stamped 100 or less takes the unchanged path and 101 replaces
    // the definitions. A held download skips this comparison, so its document is applied whatever
    // its time.
    if (!held && *lu <= lastGameExpUpdate_) {
        applyUnchangedDocument(eText, pText);
        return;
    }
    // Runs before the parameters and the reconciliation so that both work against the new
    // definitions. A malformed "e" throws here and nothing after it happens.
    replaceDefinitions(eText, *lu);
    if (!held) {
        if (pText) handleExpParamsAllocation(pText);
        isFirstTimeParameterEnabled_ = false;
        // The reconciliation follows the "fe" answer, or its failure if it fails.
        reconciliationAwaitsFetch_ = true;
        // The awaiting flag is raised before this call so that it is already in place when the
        // answer arrives.
        fetchUserExp(syncId, info, false, 0);
    } else {
        kLog.debug("Experiments - Game Experiments Info: " + std::string(boolText(pText.has_value())));
        if (pText) handleExpParamsAllocation(pText);
        // The parameter tables are merged first, and localDataAvailable_ is raised only after the
        // reconciliation has returned.
        handleExpAllocations(syncId, info);
        isFirstTimeParameterEnabled_ = false;
        localDataAvailable_ = true;
        postExperimentsLoad();
    }
}

// Handles a document that is no newer than the stored one. The stored update time stays as it is
// and no fetch of the user's experiments is started here.
void ExperimentManager::applyUnchangedDocument(const std::string& eText,
                                               const std::optional<std::string>& pText) {
    bool paramsApplied = false;
    if (!gameExperimentsFromDocument_) {
        // First sight of the unchanged document in this process: its definitions are what a
        // later reconciliation must see, not only the hard-coded ones.
        try {
            gameExperiments_ = decodeGameExpData(eText);
            gameExperimentsFromDocument_ = true;
            if (pText) {
                applyFirstParameters(pText);
                paramsApplied = true;
            }
        } catch (...) {
            // A malformed list is logged and not passed on: the earlier definitions stay,
            // gameExperimentsFromDocument_ stays false so a later document is tried again, and the
            // parameters still get their chance below.
            kLog.failure("Error decoding game experiments JSON: ", std::current_exception());
        }
    }
    // paramsApplied keeps the parameters from being handled twice in one pass when the block above
    // has already done so.
    if (pText && isFirstTimeParameterEnabled_ && !paramsApplied) {
        kLog.debug("Experiments- loadGameExperiments else if condition isFirstTimeParameterEnabled : true");
        applyFirstParameters(pText);
    }
    postExperimentsLoad();
}

// The flag is cleared after the allocation, so an exception from a malformed table leaves it set
// and the next document can try again.
void ExperimentManager::applyFirstParameters(const std::optional<std::string>& pText) {
    handleExpParamsAllocation(pText);
    isFirstTimeParameterEnabled_ = false;
    fireReallocationTracking();
}

void ExperimentManager::replaceDefinitions(const std::string& eText, int32_t lastUpdate) {
    // Decoded before the old definitions go, so a malformed list leaves them in place.
    ExperimentMap decoded = decodeGameExpData(eText);
    gameExperiments_ = std::move(decoded);
    gameExperimentsFromDocument_ = true;
    lastGameExpUpdate_ = lastUpdate;
}

}  // namespace VornCore
