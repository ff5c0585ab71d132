#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/utils/downloadManager/IDownloadManager.h"
#include "core/vitals/MetaData.h"
#include "core/vitals/fileManager/IFileManager.h"
#include "core/vitals/track/TrFilterConfigReader.h"
#include "core/vitals/track/TrFilterData.h"
#include "core/vitals/track/TrFilterTIdInfo.h"
#include "core/vitals/track/TrFilterVerdict.h"

namespace VornCore {

class TrackingEntry;

// The tracking engine's per-device sampling filter. The configuration server publishes sampling
// rules (a tid, a version, ten condition columns, a weight, a sync flag and a keep share); for
// each rule and version this device draws once whether it drops the rule's events, keeps that
// decision in its state file "flutter-<gameId>-<env>-QVTrackingFilter.json", and answers the
// engine: which rule an event matches, whether that rule drops it here, whether dropped events are
// still reported, and the rule's version. tid 0 stands for "no rule".
//
// Threads: everything but the state-file write runs on the main thread (construction, the
// download callback, the engine's questions, updateCountry); the write runs on the I/O pool from
// a snapshot.
class TrackingFiltration {
  public:
    static constexpr const char* TAG = "vorn.tracking_filtration";
    // The downloaded copy's name, its Documents subdirectory, and the last part of the state file.
    static constexpr const char* FILE_NAME = "QVTrackingFilter.json";
    static constexpr const char* CONFIG_DIRECTORY = "QVTFILTERCONFIG";
    // Cells of a configuration row: 0 tid, 1 version, 2..11 conditions, 12 weight, 13 sync,
    // 14 keep share.
    static constexpr int32_t CONFIG_ROW_SIZE = 15;
    static constexpr int32_t FIRST_CONDITION_COLUMN = 2;
    static constexpr int32_t LAST_CONDITION_COLUMN = 11;
    // Keys under which a tid must be a candidate to match (one per condition column).
    static constexpr int32_t CONDITION_KEY_COUNT = 10;
    // Least spacing in seconds of two sendings of the report events: one second more than a day.
    static constexpr int32_t TRACKING_FIRE_SPACING = 86401;

    // Takes the file store and the downloader from the service locator, restores the state file,
    // starts the configuration download and becomes ready. A service missing from the locator or
    // a missing entry object fails the construction (the engine's constructor decides).
    TrackingFiltration();
    ~TrackingFiltration();
    TrackingFiltration(const TrackingFiltration&) = delete;
    TrackingFiltration& operator=(const TrackingFiltration&) = delete;

    // --- What the tracking engine asks, per event (main thread). ---
    // The one answer about an event: the rule it matches and that rule's decision.
    TrFilterVerdict verdictFor(const TrackingEntry& entry);
    // The tid of the rule the event matches, 0 for none; every failure inside yields 0.
    int32_t getMatchedTidForTrFilter(const TrackingEntry& entry);
    // filterFlag / syncFlag / version of the tid's decision; false, false, -1 for an unknown tid
    // and for tid 0.
    bool getTidToBeFiltered(int32_t tid) const;
    bool getFilteredTrackingToBeSyncFlag(int32_t tid) const;
    int32_t getTidVersion(int32_t tid) const;
    // Once ready: keeps `country` for the "cn" condition and sends the "daily" report events when
    // they are due. Does nothing before the object is ready.
    void updateCountry(const std::string& country);

    // --- Configuration and state. ---
    // The download callback: applies a downloaded configuration when its "lu" is newer than the
    // one applied last. A configuration that does not decode is not applied at all.
    void createTrFilterConfigMap(const std::string& data, const MetaData& metadata);
    // Writes the state file on the I/O pool; a request while a write runs is dropped.
    void saveTrFilterData();
    // gameId + "-" + env word + "-QVTrackingFilter.json".
    std::string getFilteredTrackingFileName() const;
    // Sends one "tracking_filter" counter event per known rule through the host's trackCounter,
    // at most once per TRACKING_FIRE_SPACING seconds; `source` is "update" or "daily".
    void fireTrackingForTidInfo(const std::string& source);

    // --- Read-only views of the state (main thread). ---
    const TrFilterTIdMap& trFilterTIdData() const { return trFilterTIdData_; }
    const TrFilterConditionMap& trFilterConfigMap() const { return trFilterConfigMap_; }
    int32_t lastTrFilterSyncTime() const { return lastTrFilterSyncTime_; }
    int32_t configSize() const { return configSize_; }
    int32_t trackingFiredTS() const { return trackingFiredTS_; }
    const std::string& country() const { return country_; }
    bool isFilterReady() const { return isFilterReady_; }
    size_t buildTidCacheSize() const { return buildTidCache_.size(); }
    bool isSavingFilterData() const { return savingFlag_->load(); }

  private:
    using ValueMap = std::map<std::string, std::set<int32_t>>;

    void loadTrFilterMap();
    void fetchTrFilterConfigFromServer();
    // Makes a configuration read from the download the filter's tables, then reports and saves.
    void applyConfig(TrFilterConfigUpdate update, int32_t lu);
    // This device's decision for `tid`; null for an unknown tid and for tid 0.
    const TrFilterTIdInfo* decisionFor(int32_t tid) const;
    // Candidates of the "b" key for the event's build text, from buildTidCache or evaluated once.
    const std::set<int32_t>& buildCandidates(const std::string& buildText, const ValueMap& conditions);

    const std::string clValue_ = "0";
    std::string country_;
    TrFilterTIdMap trFilterTIdData_;
    TrFilterConditionMap trFilterConfigMap_;
    std::vector<int32_t> tidMatchCounts_;
    std::unordered_map<std::string, std::set<int32_t>> buildTidCache_;
    std::shared_ptr<IDownloadManager> downloadManager_;
    std::shared_ptr<IFileManager> fileManager_;
    int32_t lastTrFilterSyncTime_ = 0;
    int32_t configSize_ = 0;
    int32_t trackingFiredTS_ = 0;
    bool isFilterReady_ = false;
    // Set by the caller of saveTrFilterData, cleared by the I/O task; shared with the task so a
    // write still running when the filter goes away touches nothing of the filter.
    std::shared_ptr<std::atomic<bool>> savingFlag_ = std::make_shared<std::atomic<bool>>(false);
    // True while the report loop calls the host, which may call back into the filter.
    bool firingReport_ = false;
    // Expires with the filter, so a download that calls back afterwards finds nothing to update.
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};

}  // namespace VornCore
