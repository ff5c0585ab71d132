/*
 * Decides for each tracking event which sampling rule it matches and what this device does with
 * it. State is restored from a file, then replaced by a downloaded configuration when that one is
 * newer. The condition map names candidate tids per key and value, and the decision map holds the
 * flags, version and weight of each tid; matching counts candidates through the first and reads
 * weights from the second. Tables, counters and the build cache are main-thread state without
 * locks. The I/O task works on a snapshot and shares just the file manager and an atomic flag with
 * the filter.
 */
#include "core/vitals/track/TrackingFiltration.h"

#include <stdexcept>

#include "client/HostAccess.h"
#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/FailureText.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/track/TrFilterConfigReader.h"
#include "core/vitals/track/TrFilterJson.h"
#include "core/vitals/track/TrackingEntry.h"

namespace VornCore {
namespace {

// The filter's caught failures are logged and told to the host (kLog.failure); only a downloaded
// configuration that cannot be applied as a whole is logged alone (kLog.logged).
constexpr ModuleLogger kLog{TrackingFiltration::TAG};

void logDebug(const std::string& msg) {
    kLog.debug(msg);
}

// A failure's message alone (without its kind).
std::string messageOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown failure";
    }
}

// Gives the decision map as one log line of the form {3=..., 8=...}, each value being the text of
// the decision's own toString.
std::string tidMapText(const TrFilterTIdMap& map) {
    // Built by appending: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O2.
    std::string text(1, '{');
    text += joinText(map, ", ", [](const auto& item) {
        std::string entry = std::to_string(item.first);
        entry += '=';
        entry += item.second.toString();
        return entry;
    });
    text += '}';
    return text;
}

}  // namespace

// The order matters: both loads need the services, and the saved state must be back before the
// download can answer, because its "lu" is compared with the restored one and its rules are read
// against the restored decisions. Readiness comes last, so until then matching gives 0 and
// updateCountry does nothing.
TrackingFiltration::TrackingFiltration() {
    fileManager_ = DependencyProvider::getInstanceAsSingle<IFileManager>();
    downloadManager_ = DependencyProvider::getInstanceAsSingle<IDownloadManager>();
    loadTrFilterMap();
    fetchTrFilterConfigFromServer();
    isFilterReady_ = true;
}

TrackingFiltration::~TrackingFiltration() = default;

std::string TrackingFiltration::getFilteredTrackingFileName() const {
    return Vorn::requireInstance()->gameId() + "-" + VornConstants::getEnvString() + "-" + FILE_NAME;
}

// Restores the saved state. A file that cannot be read is treated like a missing one after the
// failure is reported: the members keep their initial values and construction goes on. The file
// name is built outside the try blocks, so a failure there reaches the constructor's caller.
void TrackingFiltration::loadTrFilterMap() {
    VORN_ASSERT_MAIN_THREAD();
    const std::string fileName = getFilteredTrackingFileName();
    std::string text;
    try {
        if (auto failure = fileManager_->readFileChecked(fileName, text)) {
            // Damaged, not missing: keep it before the next save takes its place.
            fileManager_->setFileAside(fileName, "unreadable");
            // The read hands its failure back as a value; throwing it here sends it through the
            // same handler as an exception thrown by the call itself.
            std::rethrow_exception(failure);
        }
    } catch (...) {
        kLog.error("Error while reading tracking filtration data from " + fileName + ": " +
                   messageOf(std::current_exception()));
        reportToHost(std::current_exception());
        // Whatever part of the file was read before the failure must not be decoded below.
        text.clear();
    }
    if (text.empty()) {
        logDebug("No tracking filtration data found in " + fileName);
        return;
    }
    try {
        logDebug("loadTrFilterMap Load Start : " + text);
        TrFilterData data = TrFilterData::fromJsonText(text);
        // The simple fields and the decisions are taken over before the condition map is decoded.
        // If that decoding throws, no event matches, since the map is still empty, but the
        // decisions already drawn survive and go into the reading of the next configuration.
        lastTrFilterSyncTime_ = data.lastTrFilterSyncTime;
        configSize_ = data.configSize;
        country_ = data.country;
        trackingFiredTS_ = data.trackingFiredTS;
        trFilterTIdData_ = std::move(data.trFilterTIdData);
        trFilterConfigMap_ = data.tfConfigMap.empty() ? TrFilterConditionMap{}
                                                      : TrFilterData::decodeConditionMap(data.tfConfigMap);
        logDebug("loadTrFilterMap Load Done : trFilterConfigMap => " +
                 TrFilterData::encodeConditionMap(trFilterConfigMap_) + " lastTrFilterSyncTime => " +
                 std::to_string(lastTrFilterSyncTime_) + ", configSize => " + std::to_string(configSize_) +
                 ", country => " + country_ + ", trFilterTIdData => " + tidMapText(trFilterTIdData_));
    } catch (...) {
        // Without a readable condition map the stored "lu" would make the next download of the
        // same configuration look old and be skipped; forget it so that download applies again.
        lastTrFilterSyncTime_ = 0;
        kLog.failure("Error while decoding JSON into map in loadTrFilterMap: ", std::current_exception());
        fileManager_->setFileAside(fileName, "undecodable");
    }
}

void TrackingFiltration::fetchTrFilterConfigFromServer() {
    logDebug("fetchTrFilterConfigFromServer Started");
    // Staging and other environments read different folders on the same server; the last folder is
    // the game's short name as the host gives it.
    const std::string url = VornConstants::MISC_WEB_SERVER_BASE() +
                            (VornConstants::isStaging() ? "configs-testing/prod/trackingFilter/"
                                                        : "configs/prod/trackingFilter/") +
                            requireHost()->getFlutterGameShortName() + "/config.json";
    // The callback holds a plain `this`, so the token has to be tested before any member is
    // touched. The test is enough because the callback runs on the main thread, where the filter
    // cannot go away between the test and the call.
    std::weak_ptr<int> alive = lifeToken_;
    downloadManager_->fetchFile(
        url, FILE_NAME, CONFIG_DIRECTORY,
        [this, alive](const std::string& content, const MetaData& metadata) {
            if (alive.expired()) return;
            createTrFilterConfigMap(content, metadata);
        },
        std::make_shared<MetaDataMap>());
    logDebug("fetchTrFilterConfigFromServer Completed Successfully");
}

// Works from cheap to costly: empty check, top-level parse, age check, then the full read. The
// read builds a separate update value and the live tables change in applyConfig alone, so a
// configuration that fails halfway leaves the old rules in force.
void TrackingFiltration::createTrFilterConfigMap(const std::string& data, const MetaData&) {
    VORN_ASSERT_MAIN_THREAD();
    try {
        logDebug("createTFExperimentMap " + data);
        if (data.empty()) {
            logDebug("createTFExperimentMap: Data is empty");
            return;
        }
        TrFilterConfigReader::Top top;
        try {
            top = TrFilterConfigReader::parseTop(data);
        } catch (...) {
            kLog.failure("Error while parsing the tracking filter config: ", std::current_exception());
            return;
        }
        const int32_t lu = TrFilterConfigReader::lastUpdate(top);
        // An equal "lu" counts as already applied: with 1700 stored, 1700 is skipped and 1701 is
        // applied. After a failed restore the stored value is 0, so any positive "lu" passes.
        if (lu <= lastTrFilterSyncTime_) {
            logDebug("createTFExperimentMap: No update needed. " + std::to_string(lastTrFilterSyncTime_) +
                     " : " + std::to_string(lu));
            return;
        }
        // The current decisions go in because the result replaces the whole decision map; a draw
        // this device has already made can be carried over only through this argument.
        std::optional<TrFilterConfigUpdate> update = TrFilterConfigReader::read(top, trFilterTIdData_);
        // The stored "lu" stays as it was here, so the same download is examined again next time.
        if (!update) return;  // no schema or no config list
        applyConfig(std::move(*update), lu);
    } catch (...) {
        kLog.logged("Exception when creating TFExperimentMap. ", std::current_exception());
    }
}

// Conditions, decisions and configSize form one set and must change together: the conditions' tids
// index a counter table sized from configSize, and their weights come from the decisions.
void TrackingFiltration::applyConfig(TrFilterConfigUpdate update, int32_t lu) {
    trFilterConfigMap_ = std::move(update.conditions);
    trFilterTIdData_ = std::move(update.decisions);
    configSize_ = update.configSize;
    // The cached sets were evaluated from the previous "b" conditions and would go on matching old
    // tids.
    buildTidCache_.clear();
    lastTrFilterSyncTime_ = lu;

    // When the report round is due, it saves the new tables itself, and the save below may then be
    // dropped because that write is still running. When the round is not due, the save below is
    // the one that stores the configuration.
    fireTrackingForTidInfo("update");
    saveTrFilterData();
    logDebug("createTFExperimentMap 2 " + TrFilterData::encodeConditionMap(trFilterConfigMap_) + " ");
    logDebug("createTFExperimentMap 3 " + tidMapText(trFilterTIdData_) + " ");
}

// Copies the state on the main thread and writes it elsewhere. The task captures values and shared
// pointers, not `this`, so it can outlive the filter and never reads tables that the main thread
// may be changing.
void TrackingFiltration::saveTrFilterData() {
    VORN_ASSERT_MAIN_THREAD();
    // The exchange tests and claims the flag in one step. From here every path has to clear it, or
    // all later saves would be dropped: the task does so after the write, failed or not, and the
    // outer handler does so when the task could not be started.
    if (savingFlag_->exchange(true)) return;
    try {
        TrFilterData snapshot;
        snapshot.trFilterTIdData = trFilterTIdData_;
        snapshot.lastTrFilterSyncTime = lastTrFilterSyncTime_;
        snapshot.configSize = configSize_;
        snapshot.country = country_;
        snapshot.tfConfigMap = TrFilterData::encodeConditionMap(trFilterConfigMap_);
        snapshot.trackingFiredTS = trackingFiredTS_;
        CoRoutineHelper::runInCoRoutineIO([snapshot = std::move(snapshot), fileManager = fileManager_,
                                           fileName = getFilteredTrackingFileName(), flag = savingFlag_] {
            try {
                if (auto failure = fileManager->writeFileAsString(fileName, snapshot.toJsonText()))
                    std::rethrow_exception(failure);
            } catch (...) {
                kLog.failure("Exception when writing Tracking Filter in file in coroutine. ",
                             std::current_exception());
            }
            flag->store(false);
        });
    } catch (...) {
        kLog.failure("Exception when writing Tracking Filter in file. ", std::current_exception());
        savingFlag_->store(false);
    }
}

// Finds the rule by counting. Each key raises the counter of every tid that its value allows, and
// while the last key is walked the winner is chosen among that key's candidates. With ten keys, a
// tid allowed by all ten reaches 10 and qualifies, while one missing under a single key stops at
// 9. An empty condition map gives 0.
int32_t TrackingFiltration::getMatchedTidForTrFilter(const TrackingEntry& entry) {
    VORN_ASSERT_MAIN_THREAD();
    if (!isFilterReady_) return 0;
    try {
        static const std::set<int32_t> kNoCandidates;
        // Tids are used directly as indices, hence the extra cell: a configSize of 3 gives cells 0
        // to 3. Assigning also clears the counts left by the previous event.
        tidMatchCounts_.assign(static_cast<size_t>(configSize_) + 1, 0);
        size_t remaining = trFilterConfigMap_.size();
        int32_t result = 0;
        for (const auto& [key, byValue] : trFilterConfigMap_) {
            const std::set<int32_t>* candidates = &kNoCandidates;
            if (key == "b") {
                candidates = &buildCandidates(entry.get("b"), byValue);
            } else {
                // Two keys are not read from the event: "cl" is compared with the filter's
                // constant and "cn" with the country last given to updateCountry or restored from
                // the file.
                const std::string looked = key == "cl" ? clValue_ : key == "cn" ? country_ : entry.get(key);
                auto found = byValue.find(looked);
                // "*" is a fallback, not an addition: with "x" holding {2} and "*" holding {5}, an
                // event value "x" counts tid 2 alone, and any other value counts tid 5.
                if (found == byValue.end()) found = byValue.find("*");
                if (found != byValue.end()) candidates = &found->second;
            }
            --remaining;
            int32_t best = 0;
            int32_t bestWeight = 0;
            int32_t need = CONDITION_KEY_COUNT;
            for (const int32_t t : *candidates) {
                // A tid beyond the table would write outside the vector. The throw ends the
                // matching, and the handler below turns it into 0, "no rule".
                if (t < 0 || static_cast<size_t>(t) >= tidMatchCounts_.size()) {
                    throw std::out_of_range("tid " + std::to_string(t) + " is outside the counter table of " +
                                            std::to_string(tidMatchCounts_.size()));
                }
                const int32_t n = ++tidMatchCounts_[static_cast<size_t>(t)];
                // Before the last key the counts are incomplete, so those passes only count.
                if (remaining != 0) continue;
                const auto info = trFilterTIdData_.find(t);
                const int32_t w = info == trFilterTIdData_.end() ? 0 : info->second.weight;
                // The highest weight wins and a tie goes to the smallest tid. With tids 4 and 7
                // both at weight 5, 4 is taken first and 7 does not replace it; a tid 9 at weight
                // 8 would. The `best == 0` part lets a first candidate of weight 0 win, which
                // includes a tid without a decision.
                if (n >= need && (w > bestWeight || (w == bestWeight && (best == 0 || t < best)))) {
                    best = t;
                    bestWeight = w;
                    need = n;
                }
            }
            result = best;
        }
        return result;
    } catch (...) {
        kLog.failure("Checking getTIDForTracking error: ", std::current_exception());
        return 0;
    }
}

// Gives the union of the tids of every "b" condition that the build satisfies; unlike the other
// keys, "*" adds its tids to those of the matching bounds. The returned reference points into the
// cache: later insertions leave it valid, but the clear in applyConfig ends it, so it must not be
// kept beyond the current match.
const std::set<int32_t>& TrackingFiltration::buildCandidates(const std::string& buildText,
                                                             const ValueMap& conditions) {
    if (const auto cached = buildTidCache_.find(buildText); cached != buildTidCache_.end())
        return cached->second;
    const std::optional<int32_t> build = TrFilterJson::parseInt32(buildText);
    // Thrown before anything is cached, so each event with such a build text fails again and
    // matches no rule.
    if (!build) throw std::invalid_argument("build \"" + buildText + "\" is not an integer");

    std::set<int32_t> accepted;
    try {
        for (const auto& [condition, tids] : conditions) {
            bool accepts = condition == "*";
            if (!accepts && condition.size() >= 3 &&
                (condition.starts_with("gt:") || condition.starts_with("lt:") ||
                 condition.starts_with("eq:"))) {
                const std::optional<int32_t> bound =
                    TrFilterJson::parseInt32(std::string_view(condition).substr(3));
                if (!bound)
                    throw std::invalid_argument("build condition \"" + condition + "\" is not an integer");
                // The bounds are strict: build 120 satisfies "gt:100" and "eq:120" but not
                // "gt:120" or "lt:120". A condition with none of the three prefixes, other than
                // "*", accepts nothing.
                accepts = condition[0] == 'g'   ? *build > *bound
                          : condition[0] == 'l' ? *build < *bound
                                                : *build == *bound;
            }
            if (accepts) accepted.insert(tids.begin(), tids.end());
        }
    } catch (...) {
        // A malformed bound ends the evaluation, but the tids accepted before it are still cached
        // below, so the failure is reported once per build text and configuration rather than for
        // every event.
        kLog.failure("Error while creating buildConfigUpdate ", std::current_exception());
    }
    return buildTidCache_.emplace(buildText, std::move(accepted)).first->second;
}

// The pointer leads into the live decision map, so it must be used before anything can apply a new
// configuration, which replaces that map.
const TrFilterTIdInfo* TrackingFiltration::decisionFor(int32_t tid) const {
    if (tid == 0) return nullptr;  // "no rule", whatever a state file may hold under it
    const auto it = trFilterTIdData_.find(tid);
    return it == trFilterTIdData_.end() ? nullptr : &it->second;
}

TrFilterVerdict TrackingFiltration::verdictFor(const TrackingEntry& entry) {
    VORN_ASSERT_MAIN_THREAD();
    TrFilterVerdict verdict;
    verdict.tid = getMatchedTidForTrFilter(entry);
    // Without a decision the verdict keeps its default flags and version, and carries just the
    // tid.
    if (const TrFilterTIdInfo* decision = decisionFor(verdict.tid)) {
        verdict.filtered = decision->filterFlag;
        verdict.report = decision->syncFlag;
        verdict.version = decision->version;
    }
    return verdict;
}

bool TrackingFiltration::getTidToBeFiltered(int32_t tid) const {
    const TrFilterTIdInfo* decision = decisionFor(tid);
    return decision && decision->filterFlag;
}

bool TrackingFiltration::getFilteredTrackingToBeSyncFlag(int32_t tid) const {
    const TrFilterTIdInfo* decision = decisionFor(tid);
    return decision && decision->syncFlag;
}

int32_t TrackingFiltration::getTidVersion(int32_t tid) const {
    const TrFilterTIdInfo* decision = decisionFor(tid);
    return decision ? decision->version : -1;
}

void TrackingFiltration::updateCountry(const std::string& country) {
    VORN_ASSERT_MAIN_THREAD();
    if (!isFilterReady_) return;
    // No cache needs clearing, since the country is looked up afresh for each event. Nothing is
    // saved here either: the new value reaches the file with the next save, such as the one that
    // ends a report round.
    if (country != country_) country_ = country;
    fireTrackingForTidInfo("daily");
}

void TrackingFiltration::fireTrackingForTidInfo(const std::string& source) {
    VORN_ASSERT_MAIN_THREAD();
    // The host's counter sink feeds each event back into tracking on this thread; a report call
    // that arrives that way while the loop runs would send the same round a second time.
    if (firingReport_) return;
    try {
        const int32_t now = static_cast<int32_t>(getCurrentTimeStamp());
        // The difference of the two 32-bit values, taken without wrap-around.
        if (static_cast<int64_t>(now) - static_cast<int64_t>(trackingFiredTS_) < TRACKING_FIRE_SPACING)
            return;
        // Returns without touching the stamp, so the first configuration to bring rules can report
        // immediately.
        if (trFilterTIdData_.empty()) return;
        const auto host = requireHost();
        // The loop walks a copy: the host's calls back into the filter must find the live tables
        // untouched by, and free of, this walk.
        const TrFilterTIdMap rules = trFilterTIdData_;
        firingReport_ = true;
        // Clears the flag on every way out, including an exception from the host; left set, it
        // would make all later rounds return at the top.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{firingReport_};
        for (const auto& [tid, info] : rules) {
            host->trackCounter("tracking_filter", std::to_string(tid), std::to_string(info.version),
                               info.filterFlag ? "eligible" : "not_eligible",
                               info.syncFlag ? "keep" : "remove", source, "", "0", "");
        }
        // Stamped after the whole loop: if the host throws midway, the old stamp stays and the
        // next call sends the full round again. The save keeps a restart from repeating a round
        // already sent.
        trackingFiredTS_ = now;
        saveTrFilterData();
    } catch (...) {
        kLog.failure("Error while fireTrackingForTidInfo : ", std::current_exception());
    }
}

}  // namespace VornCore
