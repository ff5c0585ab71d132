#include "core/vitals/track/TrackingRepository.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/databaseManager/SqlException.h"
#include "core/vitals/track/TrackConstants.h"
#include "core/vitals/track/TrackingDbDispatcher.h"

namespace VornCore {
namespace {

constexpr int64_t kMetaRowId = 1;
constexpr int64_t kNotLoaded = -1;

// The low 32 bits read as signed: how 32-bit values of the tracking store print.
int32_t narrow(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
std::string str(int64_t v) {
    return std::to_string(narrow(v));
}

// Every failure a block of the store catches is logged and told to the host (reportFailure); the
// block then goes on.
constexpr ModuleLogger kLog{TrackingRepository::TAG};

// Whether `e` says that the database file itself is damaged.
bool isFileDamage(const std::exception_ptr& e) noexcept {
    try {
        std::rethrow_exception(e);
    } catch (const SqlException& failure) {
        return SqlDriver::isDamage(failure.code());
    } catch (...) {
        return false;
    }
}

// A caught failure of a block: logged and told to the host, except the damage of the database
// file, which the driver tells the host of once, not once per statement.
void reportFailure(std::string_view prefix, const std::exception_ptr& e) noexcept {
    if (e && isFileDamage(e)) {
        kLog.logged(prefix, e);
    } else {
        kLog.failure(prefix, e);
    }
}

void debug(const std::string& line) {
    kLog.debug(line);
}

// The executor every block of the store runs on (asserted at the top of each block).
const VornPlatform::SerialExecutor& dbExecutor() {
    return TrackingDbDispatcher::trackingDbDispatcher();
}

TrackingEntity entityOf(int64_t id, int64_t trackId, const std::string& dataHash, const std::string& b,
                        const std::string& rid) {
    return TrackingEntity(id, trackId, dataHash, b, rid);
}

}  // namespace

// Everything the executor blocks share. The indices and epochs are touched only inside blocks
// on the serial executor, which orders them, so they need no lock of their own.
struct TrackingRepository::State {
    std::shared_ptr<DatabaseManager> database;

    // Queues a block of this store on the executor and gives the count of blocks queued, this one
    // included; every block goes through here (or postAndWait), so that `posted` counts them.
    template <class F>
    uint64_t post(F&& block) {
        const uint64_t count = posted.fetch_add(1, std::memory_order_acq_rel) + 1;
        TrackingDbDispatcher::withDb(std::forward<F>(block));
        return count;
    }
    template <class F>
    auto postAndWait(F&& block) {
        posted.fetch_add(1, std::memory_order_acq_rel);
        return TrackingDbDispatcher::withDbAndWait(std::forward<F>(block));
    }
    std::atomic<uint64_t> posted{0};

    // The values of one queued write of the metadata row. A later write takes the place of the
    // values of a queued one that has not started and that no block of the store was queued after:
    // the row ends the same, one commit fewer, and no read queued in between sees a later value.
    struct MetaWrite {
        int64_t lastSync = 0;
        int64_t localLastSync = 0;
        int32_t origin = 0;
        int32_t trackingIndex = 0;
        int32_t trFilterExclIndex = 0;
        bool started = false;
    };
    Mutex metaMutex;
    std::shared_ptr<MetaWrite> lastMetaWrite VORN_GUARDED_BY(metaMutex);
    uint64_t lastMetaWritePosted VORN_GUARDED_BY(metaMutex) = 0;  // `posted` right after it was queued
    // Queues a write of `values`, or hands them to the queued write that may take them.
    void queueMetaWrite(const std::shared_ptr<State>& self, const MetaWrite& values) {
        MutexLock lock(metaMutex);
        if (lastMetaWrite && !lastMetaWrite->started &&
            lastMetaWritePosted == posted.load(std::memory_order_acquire)) {
            *lastMetaWrite = values;
            return;
        }
        auto write = std::make_shared<MetaWrite>(values);
        lastMetaWrite = write;
        lastMetaWritePosted = post([self, write] { self->writeMetadata(*write); });
    }
    // Executor. Writes the metadata row with the values `write` holds when it starts.
    void writeMetadata(MetaWrite& write) noexcept;

    // The saves of one queue, touched on the main thread only.
    struct QueueSaves {
        bool inFlight = false;  // a save took the queue's head and has not cut it yet
        bool again = false;     // a save was asked for while one was in flight
        bool failing = false;   // the last finished save left entries it took unstored
        bool dropRun = false;   // entries were dropped since the last save that stored everything
        uint64_t dropped = 0;
    };

    // What the store knows of one table. All but `saves` is touched on the executor only.
    struct Table {
        int64_t lastSaved = kNotLoaded;   // the largest id written, -1 until loaded
        int64_t lastSynced = kNotLoaded;  // the largest id acknowledged, -1 until loaded
        // Bumped whenever the table empties, since its ids then restart at 0.
        uint64_t epoch = 0;
        // The highest acknowledged row id whose delete failed (a full disk), -1 when none: uploads
        // read after it, and the delete is tried again at the next save or upload read.
        int64_t undeletedAck = kNotLoaded;
        QueueSaves saves;
    };
    Table tracking;
    Table filtered;
    // The database's file generation that the tables' indices describe.
    uint64_t fileGeneration = 0;
    Table& table(TableType t) { return t == TableType::TRACKING_DATA ? tracking : filtered; }
    QueueSaves& saves(TableType t) { return table(t).saves; }
    int64_t& saved(TableType t) { return table(t).lastSaved; }
    int64_t& synced(TableType t) { return table(t).lastSynced; }
    uint64_t& epoch(TableType t) { return table(t).epoch; }
    int64_t& undeletedAck(TableType t) { return table(t).undeletedAck; }

    // Executor, first in every block. Opens the database now, so that an unusable file is put
    // aside before the block reads anything; when a fresh file has taken the place of the one the
    // indices describe, they start again from "not loaded" and the epochs move on, so that no
    // acknowledgement of a batch of the old file deletes a row of the new one. An open that fails
    // is left to the block's own statements to report.
    void followFile() noexcept {
        try {
            database->database().ensureOpen();
        } catch (...) {
        }
        const uint64_t generation = database->database().fileGeneration();
        if (generation == fileGeneration) return;
        fileGeneration = generation;
        for (TableType t : kTableTypes) {
            saved(t) = kNotLoaded;
            synced(t) = kNotLoaded;
            undeletedAck(t) = kNotLoaded;
            ++epoch(t);
        }
    }

    // Outside a transaction, after a delete: gives the freed pages back (SqlDriver::reclaimSpace),
    // from a small free list once the delete emptied its table, from a large one while rows are
    // left for the inserts to reuse.
    void reclaimSpace(bool tableEmptied) noexcept {
        try {
            database->database().reclaimSpace(tableEmptied ? SqlDriver::kReclaimFreePages
                                                           : SqlDriver::kReclaimBacklogFreePages);
        } catch (...) {
            reportFailure("Exception when reclaiming free space of DB. ", std::current_exception());
        }
    }

    // The table's largest id, -1 when it is empty; logs it.
    int64_t getMaxId(TableType t) {
        std::optional<int64_t> maxId;
        if (t == TableType::TRACKING_DATA) {
            maxId = database->trackingDataQueries().getMaxIdForTrackingData().executeAsOne().maxId();
            debug("getMaxIdForTrackingData : maxId => " + (maxId ? str(*maxId) : std::string("null")));
        } else {
            maxId = database->filteredTrackingQueries().getMaxIdForFilteredTracking().executeAsOne().maxId();
            debug("getMaxIdForFilteredTracking : maxId => " + (maxId ? str(*maxId) : std::string("null")));
        }
        return maxId.value_or(kNotLoaded);
    }

    // The synced index stored in row 1, -1 without the row.
    int64_t getLastSyncedFromDb(TableType t) {
        auto& meta = database->trackingMetadataQueries();
        auto value = t == TableType::TRACKING_DATA
                         ? meta.getLastSyncedTrackingIndexFromDb(kMetaRowId).executeAsOneOrNull()
                         : meta.getLastSyncedFilteredTrackingIndexFromDb(kMetaRowId).executeAsOneOrNull();
        return value.value_or(kNotLoaded);
    }

    int64_t loadSaved(TableType t) {
        if (saved(t) == kNotLoaded) saved(t) = getMaxId(t);
        return saved(t);
    }
    int64_t loadSynced(TableType t) {
        if (synced(t) == kNotLoaded) synced(t) = getLastSyncedFromDb(t);
        return synced(t);
    }

    void insert(TableType t, int64_t id, std::string_view record, const TrackingEntry& entry) {
        const int64_t trackId = id % TrackConstants::TRACK_MOD_VAL;
        if (t == TableType::TRACKING_DATA) {
            database->trackingDataQueries().insertOrUpdateTrackingData(id, trackId, record, entry.b(),
                                                                       entry.rid());
        } else {
            database->filteredTrackingQueries().insertOrUpdateFilteredTrackingData(id, trackId, record,
                                                                                   entry.b(), entry.rid());
        }
    }

    void storeSynced(TableType t) {
        auto& meta = database->trackingMetadataQueries();
        if (t == TableType::TRACKING_DATA) {
            meta.updateLastSyncedTrackingIndexToDb(tracking.lastSynced, kMetaRowId);
        } else {
            meta.updateLastSyncedFilteredTrackingIndexToDb(filtered.lastSynced, kMetaRowId);
        }
    }

    // After a delete: when the table is now empty, its ids restart at 0 and both indices return
    // to "not loaded". `maxId` is the table's largest id after the delete.
    void resetWhenEmpty(TableType t, int64_t maxId) {
        if (maxId != kNotLoaded) return;
        saved(t) = kNotLoaded;
        synced(t) = kNotLoaded;
        ++epoch(t);
    }

    // Runs `body` (a delete) in one transaction; when it fails, the indices and the epoch of the
    // table go back to what they were, as the rolled-back rows did. Gives whether the delete
    // emptied the table (its epoch moved on).
    template <class F>
    bool deleteInTransaction(TableType t, F&& body) {
        const int64_t savedBefore = saved(t);
        const int64_t syncedBefore = synced(t);
        const uint64_t epochBefore = epoch(t);
        try {
            database->database().transaction(body);
        } catch (...) {
            saved(t) = savedBefore;
            synced(t) = syncedBefore;
            epoch(t) = epochBefore;
            throw;
        }
        return epoch(t) != epochBefore;
    }

    // Deletes every row up to `upToId` that is still stored, advancing the synced index; in one
    // transaction. A failure rolls the indices back and remembers the acknowledged rows, so that
    // uploads skip them and a later call deletes them.
    void deleteUpTo(TableType tableType, int64_t upToId) {
        bool emptied = false;
        try {
            emptied = deleteInTransaction(tableType, [&] {
                int64_t& syncedIndex = synced(tableType);
                loadSynced(tableType);
                debug("deleteAcknowledgedTrackingData : tableType => " + toString(tableType) +
                      " : lastSyncedIndex => " + str(syncedIndex) + " : upToId => " + str(upToId));
                if (upToId <= syncedIndex) return;  // an earlier acknowledgement removed them
                if (tableType == TableType::TRACKING_DATA) {
                    database->trackingDataQueries().deleteTrackingDataUpToId(upToId);
                } else {
                    database->filteredTrackingQueries().deleteFilteredTrackingDataUpToId(upToId);
                }
                syncedIndex = upToId;
                resetWhenEmpty(tableType, getMaxId(tableType));
                storeSynced(tableType);
            });
            if (undeletedAck(tableType) <= upToId) undeletedAck(tableType) = kNotLoaded;
        } catch (...) {
            undeletedAck(tableType) = std::max(undeletedAck(tableType), upToId);
            throw;
        }
        reclaimSpace(emptied);
    }

    // Tries again the delete of acknowledged rows that failed before; reports a new failure.
    void retryUndeleted(TableType tableType) noexcept {
        if (undeletedAck(tableType) == kNotLoaded) return;
        try {
            deleteUpTo(tableType, undeletedAck(tableType));
        } catch (...) {
            reportFailure("Exception when deleteAcknowledgedTrackingData to DB. ", std::current_exception());
        }
    }
    void retryUndeleted() noexcept {
        for (TableType t : kTableTypes) retryUndeleted(t);
    }

    // Main thread. Drops the oldest entries of a queue over the cap while its saves are failing;
    // no entry of the queue is taken by a save then.
    void dropOverCap(TrackingQueue& queue, TableType tableType) {
        QueueSaves& s = saves(tableType);
        if (queue.size() <= MAX_QUEUED_ENTRIES) return;
        const size_t dropped = queue.size() - MAX_QUEUED_ENTRIES;
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(dropped));
        s.dropped += dropped;
        const std::string line = "appendTrackingDataToDb Dropped oldest entries : tableType => " +
                                 toString(tableType) + " : dropped => " + std::to_string(dropped) +
                                 " : cap => " + std::to_string(MAX_QUEUED_ENTRIES);
        kLog.error(line);
        if (!s.dropRun) {
            s.dropRun = true;
            reportToHost(std::make_exception_ptr(std::runtime_error(line)));
        }
    }

    // Main thread. Takes the whole queue (no save of the table is in flight) and stores the copy.
    static void startSave(const std::shared_ptr<State>& state,
                          const std::shared_ptr<TrackingQueue>& dataArray, TableType tableType);
    // Executor. Stores the copy in batches of BATCH_SIZE, marking in `stored` each entry whose row
    // a committed batch holds; gives the saved index the save started from.
    int64_t storeAll(TableType tableType, const TrackingQueue& snapshot, std::vector<char>& stored) noexcept;
    // Executor. One batch in one transaction; a failed batch stores none of its entries.
    void storeBatch(TableType tableType, const TrackingQueue& snapshot, size_t first, size_t last,
                    std::vector<char>& stored) noexcept;
    // Executor, inside a batch's transaction: whether the entry's row was written under the next id.
    // A failed insert that leaves the transaction open is reported and the batch goes on.
    bool storeEntry(TableType tableType, const TrackingEntry& entry);
    // Main thread. The cut of a finished save: removes the stored entries of the head the save
    // took and gives the others back in order, then runs a save asked for meanwhile.
    static void finishSave(const std::shared_ptr<State>& state,
                           const std::shared_ptr<TrackingQueue>& dataArray,
                           std::shared_ptr<const TrackingQueue> snapshot, const std::vector<char>& stored,
                           TableType tableType, int64_t start);

    std::vector<TrackingEntity> readAbove(TableType t, int64_t id, int64_t limit) {
        if (t == TableType::TRACKING_DATA) {
            return database->trackingDataQueries()
                .fetchTrackingData<TrackingEntity>(id, limit, entityOf)
                .executeAsList();
        }
        return database->filteredTrackingQueries()
            .fetchFilteredTrackingBatch<TrackingEntity>(id, limit, entityOf)
            .executeAsList();
    }

    std::vector<TrackingEntity> readNewest(TableType t, int64_t count) {
        if (t == TableType::TRACKING_DATA) {
            return database->trackingDataQueries()
                .getLastXTrackingEntries<TrackingEntity>(count, entityOf)
                .executeAsList();
        }
        return database->filteredTrackingQueries()
            .getLastXFilteredTrackingEntries<TrackingEntity>(count, entityOf)
            .executeAsList();
    }
};

TrackingRepository::TrackingRepository() noexcept : state_(std::make_shared<State>()) {
    state_->database = DatabaseProvider::shared().getDatabaseManager();
}

TrackingRepository::~TrackingRepository() = default;

bool TrackingRepository::shouldLaunchNewFlow() const noexcept {
    return DatabaseProvider::shared().shouldLaunchNewFlow();
}

void TrackingRepository::State::startSave(const std::shared_ptr<State>& state,
                                          const std::shared_ptr<TrackingQueue>& dataArray,
                                          TableType tableType) {
    auto snapshot = std::make_shared<const TrackingQueue>(*dataArray);
    debug("appendTrackingDataToDb  Started : tableType => " + toString(tableType) +
          " : dataArray.isEmpty() => false : data.size => " + std::to_string(snapshot->size()));
    state->saves(tableType).inFlight = true;

    state->post([state, snapshot, dataArray, tableType] {
        VORN_ASSERT_ON(dbExecutor());
        state->followFile();
        // For each entry of the copy: whether its row is stored (or was already present) in a
        // committed batch. Only those leave the queue.
        std::vector<char> stored(snapshot->size(), 0);
        const int64_t start = state->storeAll(tableType, *snapshot, stored);
        // The cut runs on the main thread, which owns the queue; the executor does not wait for it,
        // and the closing line comes back as a block of its own.
        CoRoutineHelper::runInCoRoutineMain(
            [state, snapshot, dataArray, stored = std::move(stored), tableType, start]() mutable {
                finishSave(state, dataArray, std::move(snapshot), stored, tableType, start);
            });
    });
}

int64_t TrackingRepository::State::storeAll(TableType tableType, const TrackingQueue& snapshot,
                                            std::vector<char>& stored) noexcept {
    int64_t start = kNotLoaded;
    try {
        retryUndeleted();
        start = loadSaved(tableType);
        debug(std::string("appendTrackingDataToDb Inside TableType.") + toString(tableType) +
              " : savedCount => " + str(start) +
              (tableType == TableType::TRACKING_DATA ? " : lastSavedTrackingIndex => "
                                                     : " : lastSavedFilteredTrackingIndex => ") +
              str(saved(tableType)) + " : data.size => " + std::to_string(snapshot.size()));
        for (size_t first = 0; first < snapshot.size(); first += BATCH_SIZE) {
            storeBatch(tableType, snapshot, first, std::min(snapshot.size(), first + BATCH_SIZE), stored);
        }
    } catch (...) {
        reportFailure("Exception when Appending Tracking Data to DB. ", std::current_exception());
    }
    return start;
}

void TrackingRepository::State::storeBatch(TableType tableType, const TrackingQueue& snapshot, size_t first,
                                           size_t last, std::vector<char>& stored) noexcept {
    try {
        database->database().transaction([&] {
            for (size_t i = first; i < last; ++i) stored[i] = storeEntry(tableType, *snapshot[i]) ? 1 : 0;
        });
    } catch (...) {
        std::fill(stored.begin() + static_cast<std::ptrdiff_t>(first),
                  stored.begin() + static_cast<std::ptrdiff_t>(last), 0);
        reportFailure(tableType == TableType::TRACKING_DATA ? "Transaction failed for batch: "
                                                            : "Transaction failed for filtered batch: ",
                      std::current_exception());
    }
}

bool TrackingRepository::State::storeEntry(TableType tableType, const TrackingEntry& entry) {
    const int64_t id = ++saved(tableType);
    try {
        insert(tableType, id, entry.compressedEntry(), entry);
        return true;
    } catch (...) {
        // SQLite may have rolled the whole transaction back, or found the file damaged: then the
        // batch failed, and going on would write rows outside it or into a damaged file.
        if (!database->database().isTransactionActive() || database->database().isDamaged()) throw;
        reportFailure(tableType == TableType::TRACKING_DATA
                          ? "Error processing single tracking entry: "
                          : "Error processing single filtered tracking entry: ",
                      std::current_exception());
        return false;
    }
}

void TrackingRepository::State::finishSave(const std::shared_ptr<State>& state,
                                           const std::shared_ptr<TrackingQueue>& dataArray,
                                           std::shared_ptr<const TrackingQueue> snapshot,
                                           const std::vector<char>& stored, TableType tableType,
                                           int64_t start) {
    QueueSaves& saves = state->saves(tableType);
    saves.inFlight = false;
    const size_t n = snapshot->size();
    size_t kept = 0;
    for (char s : stored) kept += s ? 0 : 1;
    bool headIsCopy = dataArray->size() >= n;
    for (size_t i = 0; headIsCopy && i < n; ++i) headIsCopy = (*dataArray)[i] == (*snapshot)[i];
    if (headIsCopy) {
        // Entries left unstored move, in order, to the end of the head, and the rest is cut:
        // the cost is that of the head, not of the queue.
        size_t write = n;
        for (size_t i = n; i-- > 0;) {
            if (!stored[i]) (*dataArray)[--write] = std::move((*dataArray)[i]);
        }
        dataArray->erase(dataArray->begin(), dataArray->begin() + static_cast<std::ptrdiff_t>(write));
    } else {
        // The queue was changed behind the save's back: cut the stored entries wherever they are.
        std::unordered_set<const TrackingEntry*> done;
        for (size_t i = 0; i < n; ++i)
            if (stored[i]) done.insert((*snapshot)[i].get());
        std::erase_if(*dataArray,
                      [&](const std::shared_ptr<TrackingEntry>& e) { return done.count(e.get()) > 0; });
    }
    saves.failing = kept > 0;
    if (!saves.failing) saves.dropRun = false;
    if (saves.failing) state->dropOverCap(*dataArray, tableType);

    const size_t remaining = dataArray->size();
    // The copy goes with the closing line, so that the stored entries are freed on the executor,
    // not on the main thread.
    state->post([state, tableType, start, remaining, snapshot = std::move(snapshot)] {
        VORN_ASSERT_ON(dbExecutor());
        debug("appendTrackingDataToDb  Ended : tableType => " + toString(tableType) +
              " : dataArray.size => " + std::to_string(remaining) + " : lastSavedTrackingIndex => " +
              str(state->tracking.lastSaved) + " : savedCount => " + str(start));
    });
    if (saves.again) {
        saves.again = false;
        if (!dataArray->empty()) startSave(state, dataArray, tableType);
    }
}

void TrackingRepository::appendTrackingDataToDb(const std::shared_ptr<TrackingQueue>& dataArray,
                                                TableType tableType) noexcept {
    guardBoundary(TAG, "appendTrackingDataToDb", [&] {
        if (!dataArray || dataArray->empty()) {
            debug("appendTrackingDataToDb Return : dataArray.isEmpty() => true");
            return;
        }
        State::QueueSaves& saves = state_->saves(tableType);
        if (saves.inFlight) {
            // Its entries would be stored twice; the save runs again once the one in flight is cut.
            saves.again = true;
            return;
        }
        if (!state_->database) {
            saves.failing = true;
            state_->dropOverCap(*dataArray, tableType);
            debug("appendTrackingDataToDb Return : database is null");
            return;
        }
        if (saves.failing) state_->dropOverCap(*dataArray, tableType);
        State::startSave(state_, dataArray, tableType);
    });
}

bool TrackingRepository::isSaving(TableType tableType) const noexcept {
    return state_->saves(tableType).inFlight;
}

bool TrackingRepository::isSaveFailing(TableType tableType) const noexcept {
    return state_->saves(tableType).failing;
}

uint64_t TrackingRepository::droppedEntries(TableType tableType) const noexcept {
    return state_->saves(tableType).dropped;
}

void TrackingRepository::deleteTrackingDataFromDb(int32_t savedCount, TableType tableType) noexcept {
    guardBoundary(TAG, "deleteTrackingDataFromDb", [&] {
        if (savedCount < 1) {
            debug("deleteTrackingDataFromDb Return : savedCount => " + std::to_string(savedCount));
            return;
        }
        if (!state_->database) {
            debug("deleteTrackingDataFromDb Return : database is null");
            return;
        }
        state_->post([state = state_, savedCount, tableType] {
            VORN_ASSERT_ON(dbExecutor());
            state->followFile();
            try {
                const bool emptied = state->deleteInTransaction(tableType, [&] {
                    const bool normal = tableType == TableType::TRACKING_DATA;
                    int64_t& synced = state->synced(tableType);
                    state->loadSynced(tableType);
                    if (normal) {
                        debug("deleteTrackingDataFromDb 1: lastSyncedTrackingIndex => " + str(synced) +
                              " : savedCount => " + std::to_string(savedCount));
                        state->database->trackingDataQueries().deleteTrackingDataFromIdWithLimit(synced,
                                                                                                 savedCount);
                    } else {
                        state->database->filteredTrackingQueries().deleteFilteredTrackingDataFromIdWithLimit(
                            synced, savedCount);
                    }
                    synced += savedCount;
                    if (normal) {
                        debug("deleteTrackingDataFromDb 2: lastSyncedTrackingIndex => " + str(synced) +
                              " : savedCount => " + std::to_string(savedCount));
                        const int64_t maxId = state->getMaxId(tableType);
                        debug("deleteTrackingDataFromDb 3: lastSyncedTrackingIndex => " + str(synced) +
                              " : getMaxIdForTrackingData => " + str(maxId));
                    }
                    state->resetWhenEmpty(tableType, state->getMaxId(tableType));
                    state->storeSynced(tableType);
                });
                state->reclaimSpace(emptied);
            } catch (...) {
                reportFailure("Exception when deleteTrackingDataFromDb to DB. ", std::current_exception());
            }
        });
    });
}

void TrackingRepository::deleteAcknowledgedTrackingData(const TrackingBatchBound& batch,
                                                        int32_t savedCount) noexcept {
    guardBoundary(TAG, "deleteAcknowledgedTrackingData", [&] {
        const TableType tableType = batch.tableType;
        const int64_t count = std::min<int64_t>(savedCount, static_cast<int64_t>(batch.rowIds.size()));
        if (count < 1) {
            debug("deleteAcknowledgedTrackingData Return : tableType => " + toString(tableType) +
                  " : savedCount => " + std::to_string(savedCount) + " : batch.size => " +
                  std::to_string(batch.rowIds.size()));
            return;
        }
        if (!state_->database) {
            debug("deleteAcknowledgedTrackingData Return : database is null");
            return;
        }
        // Rows at or below the last acknowledged one are this batch's or already gone: ids only
        // grow while the epoch holds, and every row at or below the synced index is deleted.
        const int64_t upToId = batch.rowIds[static_cast<size_t>(count - 1)];
        state_->post([state = state_, tableType, upToId, epoch = batch.epoch] {
            VORN_ASSERT_ON(dbExecutor());
            state->followFile();
            if (epoch != state->epoch(tableType)) {
                debug("deleteAcknowledgedTrackingData Return : tableType => " + toString(tableType) +
                      " : the table was emptied since the batch was read");
                return;
            }
            try {
                state->deleteUpTo(tableType, upToId);
            } catch (...) {
                reportFailure("Exception when deleteAcknowledgedTrackingData to DB. ",
                              std::current_exception());
            }
        });
    });
}

void TrackingRepository::updateTrackingMetadata(int64_t lastSync, int64_t localLastSync, int32_t origin,
                                                int32_t trackingIndex, int32_t trFilterExclIndex) noexcept {
    guardBoundary(TAG, "updateTrackingMetadata", [&] {
        if (!state_->database) {
            debug("updateTrackingMetadata Return : database is null");
            return;
        }
        State::MetaWrite values;
        values.lastSync = lastSync;
        values.localLastSync = localLastSync;
        values.origin = origin;
        values.trackingIndex = trackingIndex;
        values.trFilterExclIndex = trFilterExclIndex;
        state_->queueMetaWrite(state_, values);
    });
}

void TrackingRepository::State::writeMetadata(MetaWrite& write) noexcept {
    VORN_ASSERT_ON(dbExecutor());
    MetaWrite values;
    {
        MutexLock lock(metaMutex);
        write.started = true;
        values = write;
    }
    followFile();
    retryUndeleted();
    try {
        loadSynced(TableType::TRACKING_DATA);
        loadSynced(TableType::TR_FILTER);
        const std::string indices = "lastSyncedTrackingIndex => " + str(tracking.lastSynced) +
                                    " : lastSyncedFilteredTrackingIndex => " + str(filtered.lastSynced);
        debug("updateTrackingMetadata 1: " + indices);
        database->trackingMetadataQueries().insertOrUpdateTrackingMeta(
            kMetaRowId, values.lastSync, values.localLastSync, values.origin, values.trackingIndex,
            values.trFilterExclIndex, tracking.lastSynced, filtered.lastSynced);
        debug("updateTrackingMetadata 2: " + indices + " : lastSync => " + std::to_string(values.lastSync) +
              " : localLastSync => " + std::to_string(values.localLastSync) + " : origin => " +
              std::to_string(values.origin) + " : trackingIndex => " + std::to_string(values.trackingIndex) +
              " : trFilterExclIndex => " + std::to_string(values.trFilterExclIndex));
    } catch (...) {
        reportFailure("Exception when updateTrackingMetadata to DB. ", std::current_exception());
    }
}

void TrackingRepository::fetchTrackingMetadata(ProcessTrackingMetadata processTrackingMetadata) noexcept {
    guardBoundary(TAG, "fetchTrackingMetadata", [&] {
        if (!state_->database) {
            debug("fetchTrackingMetadata Return :database is null");
            return;
        }
        state_->post([state = state_, callback = std::move(processTrackingMetadata)] {
            VORN_ASSERT_ON(dbExecutor());
            state->followFile();
            try {
                std::optional<std::pair<int64_t, int64_t>> syncedIndices;
                state->database->trackingMetadataQueries()
                    .getTrackingMetadata<bool>(
                        kMetaRowId,
                        [&](int64_t, int64_t lastSync, int64_t localLastSync, int64_t origin,
                            int64_t trackingIndex, int64_t trFilterExclIndex, int64_t lastSyncedTrackingIndex,
                            int64_t lastSyncedFilteredTrackingIndex) {
                            if (callback) {
                                callback(lastSync, localLastSync, narrow(origin), narrow(trackingIndex),
                                         narrow(trFilterExclIndex));
                            }
                            syncedIndices.emplace(lastSyncedTrackingIndex, lastSyncedFilteredTrackingIndex);
                            return true;
                        })
                    .executeAsList();
                state->tracking.lastSynced = syncedIndices ? syncedIndices->first : kNotLoaded;
                state->filtered.lastSynced = syncedIndices ? syncedIndices->second : kNotLoaded;
            } catch (...) {
                reportFailure("Exception when fetchTrackingMetadata from DB. ", std::current_exception());
            }
        });
    });
}

TrackingBatchBound TrackingRepository::getTrackingDataForServerSync(TableType tableType,
                                                                    ProcessData processData) noexcept {
    return guardBoundary(TAG, "getTrackingDataForServerSync", TrackingBatchBound{tableType, 0, {}}, [&] {
        if (!state_->database) {
            debug("getTrackingDataForServerSync Return : database is null");
            return TrackingBatchBound{tableType, 0, {}};
        }
        return state_->postAndWait([state = state_, tableType, &processData] {
            VORN_ASSERT_ON(dbExecutor());
            state->followFile();
            TrackingBatchBound bound{tableType, state->epoch(tableType), {}};
            try {
                state->retryUndeleted(tableType);
                bound.epoch = state->epoch(tableType);
                const int64_t synced = state->loadSynced(tableType);
                if (tableType == TableType::TRACKING_DATA) {
                    debug("getTrackingDataForServerSync 1: lastSyncedTrackingIndex => " + str(synced));
                }
                // Acknowledged rows whose delete failed are not sent again.
                const int64_t after = std::max(synced, state->undeletedAck(tableType));
                auto rows = state->readAbove(tableType, after, TrackConstants::MAX_TRACKING_ONE_SHOT);
                debug("getTrackingDataForServerSync 2: batch.size => " + std::to_string(rows.size()) +
                      " : table type : " + toString(tableType));
                bound.rowIds.reserve(rows.size());
                for (const auto& row : rows) bound.rowIds.push_back(row.id());
                if (!rows.empty() && processData) processData(rows, tableType);
            } catch (...) {
                reportFailure("Exception when getTrackingDataForServerSync. ", std::current_exception());
            }
            return bound;
        });
    });
}

void TrackingRepository::getLastXTracking(int32_t count, TableType tableType,
                                          ProcessTrackingData processTrackingData) noexcept {
    guardBoundary(TAG, "getLastXTracking", [&] {
        if (!state_->database) return;
        debug("getLastXTracking count : " + std::to_string(count) + " : table type : " + toString(tableType));
        state_->postAndWait([state = state_, count, tableType, &processTrackingData] {
            VORN_ASSERT_ON(dbExecutor());
            state->followFile();
            try {
                auto rows = state->readNewest(tableType, count);
                debug("getLastXTracking count : " + std::to_string(count) + " : batch.size " +
                      std::to_string(rows.size()) + " : table type : " + toString(tableType));
                if (!rows.empty() && processTrackingData) processTrackingData(rows);
            } catch (...) {
                reportToHost(std::current_exception());
            }
        });
    });
}

}  // namespace VornCore
