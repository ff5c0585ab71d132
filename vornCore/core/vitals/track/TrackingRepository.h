#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/vitals/track/TableType.h"
#include "core/vitals/track/TrackingBatchBound.h"
#include "core/vitals/track/TrackingEntity.h"
#include "core/vitals/track/TrackingEntry.h"

namespace VornCore {

// The tracking engine's queue of entries waiting to be stored: owned by the main thread, shared
// with the repository so that a save can cut the entries it stored. A double-ended queue, so that
// cutting stored entries from the head costs what is cut, not what stays.
using TrackingQueue = std::deque<std::shared_ptr<TrackingEntry>>;

// The tracking engine's only door to the tracking database. It stores queued entries in the two
// event tables (150 per transaction), hands out row ids, reads rows back in upload order or
// newest first, deletes acknowledged rows and keeps row 1 of tracking_meta (the engine's counters
// and both synced indices).
//
// Threads. Every statement, every read and write of the row indices and every read callback
// runs on the one serial executor (TrackingDbDispatcher), and work reaches it in call order.
// The engine's queues are copied and cut on the main thread only; the executor never waits for
// the main thread. No operation throws: failures are logged at error level with the repository's
// tag and handed to the host's exception sink.
//
// Row ids are kept as 64-bit values; log lines and the metadata callback print them reduced to
// 32 bits (their low 32 bits read as signed).
class TrackingRepository {
  public:
    static constexpr const char* TAG = "vorn.track.TrackingRepository";
    // Entries per insert transaction.
    static constexpr size_t BATCH_SIZE = 150;
    // Most entries a queue handed to appendTrackingDataToDb keeps while its saves keep failing (no
    // database, or the last save could not store every entry it took): the queue would otherwise
    // grow without bound. Beyond the cap the oldest entries are dropped, counted exactly, with one
    // error line per drop and one report to the host's exception sink per run of drops (a run ends
    // when a save stores everything it took). A queue whose saves succeed is never cut short.
    static constexpr size_t MAX_QUEUED_ENTRIES = 20000;

    // lastSync, localLastSync, origin, trackingIndex, trFilterExclIndex of row 1.
    using ProcessTrackingMetadata =
        std::function<void(int64_t lastSync, int64_t localLastSync, int32_t origin, int32_t trackingIndex,
                           int32_t trFilterExclIndex)>;
    using ProcessData = std::function<void(const std::vector<TrackingEntity>& rows, TableType tableType)>;
    using ProcessTrackingData = std::function<void(const std::vector<TrackingEntity>& rows)>;

    // Takes the database manager that DatabaseProvider holds now (none before its initialize();
    // then every operation only logs its Return line).
    TrackingRepository() noexcept;
    ~TrackingRepository();
    TrackingRepository(const TrackingRepository&) = delete;
    TrackingRepository& operator=(const TrackingRepository&) = delete;

    // Whether the database file existed before the provider opened it. Caller's thread.
    bool shouldLaunchNewFlow() const noexcept;

    // Main thread only. Copies the queue, stores the copy on the executor (ids from the table's
    // saved index + 1, trackId = id mod 10000, the record with the entry's rid in field 0), then
    // removes from the queue, on the main thread, exactly the entries whose row is stored (or was
    // already present) in a committed batch; entries queued meanwhile, entries whose insert failed
    // and entries of a rolled-back batch stay queued, in order. One save of a table is in flight at
    // a time: a call while one is in flight takes nothing and has the save run again, over what is
    // queued then, once the save in flight has cut its entries.
    void appendTrackingDataToDb(const std::shared_ptr<TrackingQueue>& dataArray,
                                TableType tableType) noexcept;

    // Main thread. Whether a save of the table is between its copy and its cut.
    bool isSaving(TableType tableType) const noexcept;
    // Main thread. Whether the table's last finished save left entries it took unstored (or there
    // is no database): its saves are failing.
    bool isSaveFailing(TableType tableType) const noexcept;
    // Main thread. Entries of the table's queue dropped over the cap so far.
    uint64_t droppedEntries(TableType tableType) const noexcept;

    // Any thread. Deletes the `savedCount` lowest rows above the table's synced index and
    // advances that index, in one transaction with the reads of the largest id and the update of
    // row 1. A count below 1 deletes nothing.
    void deleteTrackingDataFromDb(int32_t savedCount, TableType tableType) noexcept;

    // Any thread. The acknowledgement of one upload batch: of the first `savedCount` rows that
    // `batch` carried, deletes those still stored, never a row the batch did not carry (so
    // overlapping uploads of one table never delete more than was acknowledged), and nothing when
    // the table emptied and restarted its ids since the batch was read. One transaction, like the
    // plain delete. A count below 1 deletes nothing. When the delete fails (a full disk), the
    // acknowledged rows are remembered: later uploads start after them, and the delete is tried
    // again at the next save or upload read; nothing unacknowledged is deleted.
    void deleteAcknowledgedTrackingData(const TrackingBatchBound& batch, int32_t savedCount) noexcept;

    // Any thread. Writes row 1 of tracking_meta whole: these counters and both synced indices.
    void updateTrackingMetadata(int64_t lastSync, int64_t localLastSync, int32_t origin,
                                int32_t trackingIndex, int32_t trFilterExclIndex) noexcept;

    // Any thread. Reads row 1 and calls `processTrackingMetadata` with its values on the executor
    // (not at all without row 1); the synced indices take the row's values (-1 without it).
    void fetchTrackingMetadata(ProcessTrackingMetadata processTrackingMetadata) noexcept;

    // Waits for the rows above the table's synced index, ascending, at most MAX_TRACKING_ONE_SHOT
    // (500); calls `processData` with them on the executor when there is at least one, and gives
    // the batch bound for deleteAcknowledgedTrackingData (empty when nothing was read). Call from
    // the main thread or an I/O-pool task, never from a background-pool task.
    TrackingBatchBound getTrackingDataForServerSync(TableType tableType, ProcessData processData) noexcept;

    // Waits for the `count` newest rows of the table, highest id first, and calls
    // `processTrackingData` with them on the executor when there is at least one. Same threads
    // as getTrackingDataForServerSync.
    void getLastXTracking(int32_t count, TableType tableType,
                          ProcessTrackingData processTrackingData) noexcept;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace VornCore
