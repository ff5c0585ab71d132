#include "core/vitals/track/TrackingFiltration.h"

#include <stdexcept>

#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/FailureText.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/track/TrFilterJson.h"
#include "core/vitals/track/TrFilterRandom.h"
#include "core/vitals/track/TrackingEntry.h"

namespace VornCore {
namespace {

using Json = nlohmann::json;

void logDebug(const std::string& msg) {
    logMessage(LoggerConstants::DEBUGGING, msg, TrackingFiltration::TAG);
}
void logError(const std::string& msg) {
    logMessage(LoggerConstants::ERROR, msg, TrackingFiltration::TAG);
}

// Hands a caught failure to the host's exception sink; without an entry object or host there is
// nobody to tell.
void reportToHost(const std::exception_ptr& e) noexcept {
    try {
        if (auto host = Vorn::requireInstance()->bridgeSpecific()) host->analyticsLogException(e);
    } catch (...) {
    }
}

void logAndReport(const std::string& prefix, const std::exception_ptr& e) {
    logError(prefix + failureText(e));
    reportToHost(e);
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

std::shared_ptr<IVornBridgeSpecific> requireHost() {
    auto host = Vorn::requireInstance()->bridgeSpecific();
    if (!host) throw std::logic_error("the entry object has no host callbacks");
    return host;
}

std::string tidMapText(const TrFilterTIdMap& map) {
    std::string out = "{";
    for (const auto& [tid, info] : map) {
        if (out.size() > 1) out += ", ";
        out += std::to_string(tid) + "=" + info.toString();
    }
    return out + "}";
}

int32_t requireIntCell(const Json& row, size_t index, const char* name) {
    const Json& cell = row[index];
    if (!TrFilterJson::isInt32(cell)) {
        throw std::invalid_argument(std::string(name) + " cell " + TrFilterJson::valueText(cell) +
                                    " is not a 32-bit integer");
    }
    return TrFilterJson::toInt32(cell);
}

// The condition values a cell names: the pieces of a string split on "," (empty pieces and
// blanks kept), or one number written as text; nothing for Booleans, lists and maps.
std::vector<std::string> conditionValues(const Json& cell) {
    std::vector<std::string> values;
    if (cell.is_string()) {
        const std::string& text = cell.get_ref<const std::string&>();
        size_t start = 0;
        while (true) {
            const size_t comma = text.find(',', start);
            values.push_back(
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    } else if (cell.is_number()) {
        values.push_back(TrFilterJson::valueText(cell));
    }
    return values;
}

}  // namespace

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

void TrackingFiltration::loadTrFilterMap() {
    const std::string fileName = getFilteredTrackingFileName();
    std::string text;
    try {
        text = fileManager_->readFileAsString(fileName);
    } catch (...) {
        logError("Error while reading tracking filtration data from " + fileName + ": " +
                 messageOf(std::current_exception()));
        reportToHost(std::current_exception());
        text.clear();
    }
    if (text.empty()) {
        logDebug("No tracking filtration data found in " + fileName);
        return;
    }
    try {
        logDebug("loadTrFilterMap Load Start : " + text);
        TrFilterData data = TrFilterData::fromJsonText(text);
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
        logAndReport("Error while decoding JSON into map in loadTrFilterMap: ", std::current_exception());
    }
}

void TrackingFiltration::fetchTrFilterConfigFromServer() {
    logDebug("fetchTrFilterConfigFromServer Started");
    const std::string url = VornConstants::MISC_WEB_SERVER_BASE() +
                            (VornConstants::isStaging() ? "configs-testing/prod/trackingFilter/"
                                                        : "configs/prod/trackingFilter/") +
                            requireHost()->getFlutterGameShortName() + "/config.json";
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

void TrackingFiltration::createTrFilterConfigMap(const std::string& data, const MetaData&) {
    try {
        logDebug("createTFExperimentMap " + data);
        if (data.empty()) {
            logDebug("createTFExperimentMap: Data is empty");
            return;
        }

        std::map<std::string, Json> top;
        try {
            const Json parsed = TrFilterJson::parseBounded(data);
            if (!parsed.is_object())
                throw std::invalid_argument("the tracking filter config is not a JSON object");
            top = toMap(parsed);
        } catch (...) {
            logAndReport("Error while parsing the tracking filter config: ", std::current_exception());
            return;
        }

        const auto luIt = top.find("lu");
        const int32_t lu = luIt != top.end() && TrFilterJson::isInt32(luIt->second)
                               ? TrFilterJson::toInt32(luIt->second)
                               : 0;
        if (lu <= lastTrFilterSyncTime_) {
            logDebug("createTFExperimentMap: No update needed. " + std::to_string(lastTrFilterSyncTime_) +
                     " : " + std::to_string(lu));
            return;
        }

        const auto schemaIt = top.find("schema");
        if (schemaIt == top.end() || !schemaIt->second.is_array()) return;
        std::vector<std::string> keys;
        for (const Json& column : schemaIt->second) {
            if (!column.is_object()) {
                throw std::invalid_argument("schema entry " + TrFilterJson::valueText(column) +
                                            " is not an object");
            }
            const auto k = column.find("k");
            keys.push_back(k == column.end() ? "null" : TrFilterJson::valueText(*k));
        }

        const auto configIt = top.find("config");
        if (configIt == top.end() || !configIt->second.is_array()) return;
        const Json& rows = configIt->second;
        if (rows.size() > static_cast<size_t>(TrFilterData::MAX_CONFIG_SIZE)) {
            throw std::invalid_argument("config holds " + std::to_string(rows.size()) + " rows, more than " +
                                        std::to_string(TrFilterData::MAX_CONFIG_SIZE));
        }

        TrFilterConditionMap conditions;
        TrFilterTIdMap decisions = trFilterTIdData_;
        for (const Json& row : rows) {
            logDebug("createTFExperimentMap config " + TrFilterJson::valueText(row));
            if (!row.is_array()) throw std::invalid_argument("config row is not an array");
            if (row.size() < static_cast<size_t>(CONFIG_ROW_SIZE)) {
                logDebug("createTFExperimentMap config skipped as config size " + std::to_string(row.size()) +
                         " < " + std::to_string(CONFIG_ROW_SIZE) + " ");
                continue;
            }
            const int32_t tid = requireIntCell(row, 0, "tid");
            const int32_t version = requireIntCell(row, 1, "version");
            const std::optional<float> keepShare = TrFilterJson::parseFloat(TrFilterJson::valueText(row[14]));
            const int32_t weight = requireIntCell(row, 12, "weight");
            const bool syncFlag = requireIntCell(row, 13, "sync") == 1;
            if (!keepShare) {
                logDebug("Config is null : " + TrFilterJson::valueText(row));
                continue;
            }
            if (tid == 0) {
                // 0 is the engine's "no rule"; a rule under it would answer for every unmatched event.
                logDebug("createTFExperimentMap config skipped as tId 0 stands for no rule");
                continue;
            }

            try {
                auto known = decisions.find(tid);
                if (known == decisions.end() || known->second.version < version) {
                    const float r = TrFilterRandom::next();
                    const float dropBelow = 1.0f - *keepShare;
                    decisions[tid] = TrFilterTIdInfo{r < dropBelow, syncFlag, version, weight};
                }
                logDebug("updated TrFilterExperiment for tId : " + std::to_string(tid) + " =>  " +
                         decisions[tid].toString());
            } catch (...) {
                logDebug("Error while updateTrFilterExperiment " + failureText(std::current_exception()));
            }

            for (int32_t column = FIRST_CONDITION_COLUMN; column <= LAST_CONDITION_COLUMN; ++column) {
                const std::vector<std::string> values = conditionValues(row[static_cast<size_t>(column)]);
                if (values.empty()) continue;
                if (static_cast<size_t>(column) >= keys.size()) {
                    throw std::invalid_argument("condition column " + std::to_string(column) +
                                                " has no schema entry");
                }
                ValueMap& byValue = conditions[keys[static_cast<size_t>(column)]];
                for (const std::string& value : values) byValue[value].insert(tid);
            }
        }

        // A "*" condition accepts every value, so its tids join the set of every other value.
        for (auto& [key, byValue] : conditions) {
            const auto star = byValue.find("*");
            if (star == byValue.end()) continue;
            for (auto& [value, tids] : byValue) {
                if (value != "*") tids.insert(star->second.begin(), star->second.end());
            }
        }

        trFilterConfigMap_ = std::move(conditions);
        trFilterTIdData_ = std::move(decisions);
        configSize_ = static_cast<int32_t>(rows.size());
        buildTidCache_.clear();
        lastTrFilterSyncTime_ = lu;

        fireTrackingForTidInfo("update");
        saveTrFilterData();
        logDebug("createTFExperimentMap 2 " + TrFilterData::encodeConditionMap(trFilterConfigMap_) + " ");
        logDebug("createTFExperimentMap 3 " + tidMapText(trFilterTIdData_) + " ");
    } catch (...) {
        logError("Exception when creating TFExperimentMap. " + failureText(std::current_exception()));
    }
}

void TrackingFiltration::saveTrFilterData() {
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
                fileManager->writeFileAsString(fileName, snapshot.toJsonText());
            } catch (...) {
                logAndReport("Exception when writing Tracking Filter in file in coroutine. ",
                             std::current_exception());
            }
            flag->store(false);
        });
    } catch (...) {
        logAndReport("Exception when writing Tracking Filter in file. ", std::current_exception());
        savingFlag_->store(false);
    }
}

int32_t TrackingFiltration::getMatchedTidForTrFilter(const TrackingEntry& entry) {
    if (!isFilterReady_) return 0;
    try {
        static const std::set<int32_t> kNoCandidates;
        tidMatchCounts_.assign(static_cast<size_t>(configSize_) + 1, 0);
        size_t remaining = trFilterConfigMap_.size();
        int32_t result = 0;
        for (const auto& [key, byValue] : trFilterConfigMap_) {
            const std::set<int32_t>* candidates = &kNoCandidates;
            if (key == "b") {
                candidates = &buildCandidates(entry.get("b"), byValue);
            } else {
                const std::string looked = key == "cl" ? clValue_ : key == "cn" ? country_ : entry.get(key);
                auto found = byValue.find(looked);
                if (found == byValue.end()) found = byValue.find("*");
                if (found != byValue.end()) candidates = &found->second;
            }
            --remaining;
            int32_t best = 0;
            int32_t bestWeight = 0;
            int32_t need = CONDITION_KEY_COUNT;
            for (const int32_t t : *candidates) {
                if (t < 0 || static_cast<size_t>(t) >= tidMatchCounts_.size()) {
                    throw std::out_of_range("tid " + std::to_string(t) + " is outside the counter table of " +
                                            std::to_string(tidMatchCounts_.size()));
                }
                const int32_t n = ++tidMatchCounts_[static_cast<size_t>(t)];
                if (remaining != 0) continue;
                const auto info = trFilterTIdData_.find(t);
                const int32_t w = info == trFilterTIdData_.end() ? 0 : info->second.weight;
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
        logAndReport("Checking getTIDForTracking error: ", std::current_exception());
        return 0;
    }
}

const std::set<int32_t>& TrackingFiltration::buildCandidates(const std::string& buildText,
                                                             const ValueMap& conditions) {
    if (const auto cached = buildTidCache_.find(buildText); cached != buildTidCache_.end())
        return cached->second;
    const std::optional<int32_t> build = TrFilterJson::parseInt32(buildText);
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
                accepts = condition[0] == 'g'   ? *build > *bound
                          : condition[0] == 'l' ? *build < *bound
                                                : *build == *bound;
            }
            if (accepts) accepted.insert(tids.begin(), tids.end());
        }
    } catch (...) {
        logAndReport("Error while creating buildConfigUpdate ", std::current_exception());
    }
    return buildTidCache_.emplace(buildText, std::move(accepted)).first->second;
}

const TrFilterTIdInfo* TrackingFiltration::decisionFor(int32_t tid) const {
    if (tid == 0) return nullptr;  // "no rule", whatever a state file may hold under it
    const auto it = trFilterTIdData_.find(tid);
    return it == trFilterTIdData_.end() ? nullptr : &it->second;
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
    if (!isFilterReady_) return;
    if (country != country_) country_ = country;
    fireTrackingForTidInfo("daily");
}

void TrackingFiltration::fireTrackingForTidInfo(const std::string& source) {
    // The host's counter sink feeds each event back into tracking on this thread; a report call
    // that arrives that way while the loop runs would send the same round a second time.
    if (firingReport_) return;
    try {
        const int32_t now = static_cast<int32_t>(getCurrentTimeStamp());
        // The difference of the two 32-bit values, taken without wrap-around.
        if (static_cast<int64_t>(now) - static_cast<int64_t>(trackingFiredTS_) < TRACKING_FIRE_SPACING)
            return;
        if (trFilterTIdData_.empty()) return;
        const auto host = requireHost();
        // The loop walks a copy: the host's calls back into the filter must find the live tables
        // untouched by, and free of, this walk.
        const TrFilterTIdMap rules = trFilterTIdData_;
        firingReport_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{firingReport_};
        for (const auto& [tid, info] : rules) {
            host->trackCounter("tracking_filter", std::to_string(tid), std::to_string(info.version),
                               info.filterFlag ? "eligible" : "not_eligible",
                               info.syncFlag ? "keep" : "remove", source, "", "0", "");
        }
        trackingFiredTS_ = now;
        saveTrFilterData();
    } catch (...) {
        logAndReport("Error while fireTrackingForTidInfo : ", std::current_exception());
    }
}

Json TrackingFiltration::parseJsonPrimitive(const Json& primitive) {
    if (primitive.is_null()) return "null";
    if (primitive.is_number() && !TrFilterJson::isInt32(primitive)) return primitive.get<double>();
    if (TrFilterJson::isInt32(primitive)) return TrFilterJson::toInt32(primitive);
    return primitive;
}

Json TrackingFiltration::parseJsonValue(const Json& element) {
    if (element.is_array()) {
        Json list = Json::array();
        for (const Json& e : element) list.push_back(parseJsonValue(e));
        return list;
    }
    if (element.is_object()) {
        Json map = Json::object();
        for (const auto& [key, value] : element.items()) map[key] = parseJsonValue(value);
        return map;
    }
    return parseJsonPrimitive(element);
}

std::map<std::string, Json> TrackingFiltration::toMap(const Json& object) {
    std::map<std::string, Json> map;
    if (!object.is_object()) return map;
    for (const auto& [key, value] : object.items()) map[key] = parseJsonValue(value);
    return map;
}

}  // namespace VornCore
