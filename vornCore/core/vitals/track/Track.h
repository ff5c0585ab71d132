#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "VornExport.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/vitals/MetaData.h"
#include "core/vitals/requestHandler/BaseWebResponse.h"
#include "core/vitals/requestHandler/DataMap.h"
#include "core/vitals/track/TableType.h"
#include "core/vitals/track/TrFilterVerdict.h"
#include "core/vitals/track/TrackingBatch.h"
#include "core/vitals/track/TrackingEntity.h"
#include "core/vitals/track/TrackingRepository.h"

namespace VornCore {

class BaseTrackingRequestHandler;
class ITrackPlatform;
class TrackingEntry;
class TrackingFiltration;

// The tracking engine. It numbers every kept event on one of two counters (normal events and the
// sampled-out events the filter asks to report), holds them in two in-memory queues, moves the
// queues into the tracking database through TrackingRepository (when a queue passes 100 entries,
// at a forced save and at every sync; a save 15 s or less after the previous one is skipped unless
// forced or a queue passed its high-water mark of 2,000 entries while its saves succeed), decides when a
// batch upload runs (TRACK_SYNC_INTERVAL spacing, or every third call), uploads the oldest stored rows of
// each table, and deletes on acknowledgement exactly the rows its batch carried. It also sends single events
// at once and posts the identity mapping.
//
// Threads. The engine's state (queues, counters, sync times, the set of immediate records) lives
// on the main thread, and every operation but the upload runs there; the facade TrackBridge hands
// calls from other threads over. A batch upload runs on the I/O pool (processTracking), its row
// callbacks on the database executor; replies arrive on the HTTP session's callback thread and are
// applied on the main thread, one at a time, in arrival order. The start time of the last upload is
// the one value two threads share, and it is atomic.
//
// The engine operations are the core's own (the host reaches them through TrackBridge): they may
// fail where the Parts of the engine let a failure through, so they are not exported; the facade
// catches what they let through.
class Track final : public std::enable_shared_from_this<Track> {
  public:
    static constexpr const char* TAG = "vorn.track";

    // Builds an engine: empty queues and counters, opens the tracking database
    // (DatabaseProvider::initialize) and makes its repository, starts the read of the stored
    // counters (later start-ups only), makes the sampling filter when `trFilterEnable`, and becomes
    // Track::instance() when there is none yet. Main thread.
    VORN_CORE_HIDDEN static std::shared_ptr<Track> create(bool trFilterEnable);

    // The first engine made in the process (uploads run on it); null before, or once it is gone.
    static std::shared_ptr<Track> instance() noexcept;

    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // --- Intake, saves and syncs (main thread). ---

    // Logs whether the database existed before and, when it did, starts the read of the stored
    // counters (applied later on the main thread). The result means nothing.
    VORN_CORE_HIDDEN bool load();
    // Hands both queues and the counters to the repository; skipped when the last save that ran
    // was 15 s ago or less, unless `isForcedSave` or a queue is past its high-water mark (and its
    // saves are not failing). An entry leaves a queue only once it is stored.
    VORN_CORE_HIDDEN void save(bool isForcedSave);
    // The intake of one event: asks the filter (when on), numbers and queues it or drops it, and
    // saves when a queue passes 100 entries.
    VORN_CORE_HIDDEN void trackCounterInternal(const std::shared_ptr<TrackingEntry>& tracking);
    // The sync throttle: may start an upload in the background.
    VORN_CORE_HIDDEN void syncPendingTracking(bool fromServerAck, bool force, const std::string& refId,
                                              const std::string& qvId);
    // Passes the country to the sampling filter when it is on.
    VORN_CORE_HIDDEN void updateCountry(const std::string& country);
    // The diagnostic text of the last events: queued normal events (at most 500), then stored
    // filtered and normal rows, newest first, sanitized. Blocks the caller while it reads.
    VORN_CORE_HIDDEN std::string getLastNTrackingStr(const std::string& refId);

    // --- Immediate send and identity mapping (main thread). ---

    // Numbers and sends one event at once; queues it for the next batch upload instead when offline
    // or without `refId`, and again when the send fails. The same record is sent once per process.
    VORN_CORE_HIDDEN void trackCounterImmediateInternal(const std::shared_ptr<TrackingEntry>& tr,
                                                        const std::string& refId, const std::string& qvId);
    // Posts the identity map (signature fields added) to the pipeline endpoint, unless it holds
    // "qv_id" as "" or "undefined".
    VORN_CORE_HIDDEN void sendUpdateToDauMapping(DataMap pipelineTracking);

    // --- Batch upload (I/O pool). ---

    // Reads up to 500 rows of tracking_data, then of filtered_tracking, and posts each non-empty
    // batch; returns once both are handed to the transport (replies come later).
    VORN_CORE_HIDDEN void processTracking(const std::string& refId, const std::string& qvId);
    // processTracking, then a pause of 2000 ms.
    VORN_CORE_HIDDEN void processTrackingFromWorker(const std::string& refId, const std::string& qvId);

    // The batch of `rows` (ascending ids) of one table: repaired records, first-row values, the
    // rows' ids and which of them are sent. May call the host's build number.
    VORN_CORE_HIDDEN TrackingBatch buildBatch(const std::vector<TrackingEntity>& rows, TableType tableType,
                                              const std::string& refId) const;
    // The upload request of `batch` (not sent): endpoint, data map and the acknowledgement handler.
    VORN_CORE_HIDDEN std::shared_ptr<BaseTrackingRequestHandler> makeBatchRequest(
        const std::shared_ptr<const TrackingBatch>& batch, const std::string& qvId);

    // --- Replies (HTTP session's callback thread; they hand their changes to the main thread). ---

    // Acknowledgement of a tracking_data batch: sets the sync times and deletes the acknowledged
    // rows of the batch that `metaData` carries under "batch".
    VORN_CORE_HIDDEN void trackCounterRespHandler(const std::string& response, const MetaData& metaData);
    // Acknowledgement of a filtered_tracking batch: deletes its acknowledged rows.
    VORN_CORE_HIDDEN void trFilterRespHandler(const std::string& response, const MetaData& metaData);
    // Failure of an immediate send: queues the sent record again for the next batch upload.
    VORN_CORE_HIDDEN void trackCounterImmediateErrorRespHandler(const DataMap& trMap, bool isDroppedTracking);

    // --- Text helpers. ---

    // Every ":" becomes "-", then every line feed is removed; nothing else changes.
    static std::string sanitizeTrackingFields(std::string_view field) noexcept;
    // A `rid`, `b`, refId or build number as a record holds it: every ":" and "^" becomes "-", and
    // every byte that starts no well-formed UTF-8 sequence becomes U+FFFD.
    static std::string sanitizeIdField(std::string_view value) noexcept;
    // Every character other than an ASCII letter or digit or one of _ : @ # ^ . ~ becomes one "-".
    static std::string sanitizeTrackingData(std::string_view data) noexcept;
    // Whether replaceByDash with the same arguments replaces or removes `ch`.
    template <bool DropLineFeeds, char... Chars>
    static constexpr bool isReplacedByDash(char ch) noexcept {
        return ((ch == Chars) || ...) || (DropLineFeeds && ch == '\n');
    }
    // Whether replaceByDash with the same arguments would change `text`.
    template <bool DropLineFeeds, char... Chars>
    static bool changedByDash(std::string_view text) noexcept {
        for (char ch : text)
            if (isReplacedByDash<DropLineFeeds, Chars...>(ch)) return true;
        return false;
    }
    // Every character of `Chars` becomes "-", and with `DropLineFeeds` every line feed is removed:
    // the field cleaning of the intake ("" when out of memory). Inline: it runs for every field of
    // every event.
    template <bool DropLineFeeds, char... Chars>
    static std::string replaceByDash(std::string_view text) noexcept {
        const auto isSpecial = [](char ch) { return isReplacedByDash<DropLineFeeds, Chars...>(ch); };
        try {
            size_t first = 0;
            while (first < text.size() && !isSpecial(text[first])) ++first;
            std::string out(text.data(), first);  // most fields hold nothing to replace: one copy
            for (size_t i = first; i < text.size(); ++i) {
                const char ch = text[i];
                if (!isSpecial(ch)) {
                    out.push_back(ch);
                } else if (!DropLineFeeds || ch != '\n') {
                    out.push_back('-');
                }
            }
            return out;
        } catch (...) {
            return std::string();  // out of memory
        }
    }

    // The process's one TrackPlatform, made on the first call.
    ITrackPlatform& createTrackPlatform() noexcept;

    // --- State, read on the main thread. ---
    bool trFilterEnable() const noexcept { return trFilterEnable_; }
    const TrackingQueue& pendingTracking() const noexcept { return *pendingTracking_; }
    const TrackingQueue& pendingFilteredTracking() const noexcept { return *pendingFilteredTracking_; }
    int32_t trackingIndex() const noexcept { return trackingIndex_; }
    int32_t trFilterExclIndex() const noexcept { return trFilterExclIndex_; }
    int32_t syncSkipCount() const noexcept { return syncSkipCount_; }
    int32_t origin() const noexcept { return origin_; }
    int64_t lastSaveTime() const noexcept { return lastSaveTime_; }
    int64_t lastSync() const noexcept { return lastSync_; }
    int64_t localLastSync() const noexcept { return localLastSync_; }
    int64_t lastProcessTrackingTime() const noexcept { return lastProcessTrackingTime_.load(); }
    size_t sentImmediateRecordCount() const noexcept { return sentImmediateRecords_.size(); }
    TrackingFiltration* trFiltration() const noexcept { return trFiltration_.get(); }

    std::string tag() const;
    void setTag(const std::string& tag);
    std::shared_ptr<TrackingRepository> trackingRepository() const;
    void setTrackingRepository(std::shared_ptr<TrackingRepository> repository);

  private:
    explicit Track(bool trFilterEnable);

    bool filterOn() const noexcept { return trFilterEnable_ && trFiltration_ != nullptr; }
    // The sampling filter's verdict on one event.
    TrFilterVerdict askFilter(const TrackingEntry& entry) const;
    // The filter's word on an event sent at once: nothing when it is sampled out and not reported;
    // otherwise whether it is a reported sampled-out event (its tag then set).
    std::optional<bool> sampleImmediate(TrackingEntry& entry) const;
    // rule id + "_" + rule version, the tag of a reported sampled-out event.
    static std::string filterTag(const TrFilterVerdict& verdict);

    void loadTrackingMetadataFromDb(int64_t lastSync, int64_t localLastSync, int32_t origin,
                                    int32_t trackingIndex, int32_t trFilterExclIndex);
    void addTrackingInListToBeSynced(const std::shared_ptr<TrackingEntry>& entry, bool isDroppedTracking);
    static std::string processLastNTracking(const std::string& rid, const std::string& dataHash,
                                            const std::string& refId);

    // The repaired record of one stored row ("" when it is left out); records the first row's values.
    std::string processTrackingDataEntity(const std::string& rid, const std::string& b,
                                          const std::string& dataHash, const std::string& trackIdText,
                                          const std::string& refId, size_t position,
                                          TrackingBatch& batch) const;
    std::shared_ptr<const TrackingBatch> getTrackingDataFromDb(TableType tableType, const std::string& refId);
    // The data map of an upload or immediate send, "rid" to "cc_tz" ("di" is added apart).
    static DataMap trackingData(const std::string& rid, const std::string& qvId, const std::string& build,
                                const std::string& tr, const std::string& tid);
    static void addDeviceId(DataMap& data);

    // Main-thread part of an acknowledgement.
    void applyTrackingAck(const BaseWebResponse& reply, const std::shared_ptr<const TrackingBatch>& batch);
    void applyFilteredAck(const BaseWebResponse& reply, const std::shared_ptr<const TrackingBatch>& batch);
    void deleteAcknowledged(const std::shared_ptr<const TrackingBatch>& batch, int32_t count);

    // Identity hash code of this engine, in decimal: the head of the (h) log lines.
    std::string h() const;
    // Positive identity hash of an object, stable for its life.
    static int32_t identityHash(const void* object) noexcept;
    // The error line prefix + the failure's text under the engine's tag, then the host's sink.
    void failure(std::string_view prefix, const std::exception_ptr& e) const noexcept;

    const bool trFilterEnable_;
    const std::shared_ptr<TrackingQueue> pendingTracking_ = std::make_shared<TrackingQueue>();
    const std::shared_ptr<TrackingQueue> pendingFilteredTracking_ = std::make_shared<TrackingQueue>();
    std::atomic<int64_t> lastProcessTrackingTime_{0};
    int64_t localLastSync_ = 0;
    int64_t lastSync_ = 0;
    std::unordered_set<std::string> sentImmediateRecords_;
    std::unique_ptr<TrackingFiltration> trFiltration_;
    int64_t lastSaveTime_ = 0;
    int32_t origin_ = 0;
    int32_t syncSkipCount_ = 0;
    int32_t trackingIndex_ = 0;
    int32_t trFilterExclIndex_ = 0;

    // Read by the upload on the I/O pool, so guarded although the main thread writes them.
    mutable Mutex shared_;
    std::string tag_ VORN_GUARDED_BY(shared_) = TAG;
    std::shared_ptr<TrackingRepository> trackingRepository_ VORN_GUARDED_BY(shared_);
};

}  // namespace VornCore
