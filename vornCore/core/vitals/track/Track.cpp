/*
 * Takes tracking entries in, numbers them, queues them in memory and passes the queues to the
 * repository for storage, from where a sync has them sent. An entry first meets the sampling
 * filter, which keeps it, drops it, or diverts it to a second queue with its own numbering.
 * Counters and queues belong to the main thread, which the methods that use them assert; the tag
 * and the repository pointer are guarded by a mutex instead. Stored counters arrive asynchronously
 * after creation, so entries may be taken in before them. The last part builds a text of recent
 * events from queue and store.
 */
#include "core/vitals/track/Track.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "client/HostAccess.h"
#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/DeviceUtils.h"
#include "core/utils/FailureText.h"
#include "core/utils/MathsUtils.h"
#include "core/utils/NetworkUtils.h"
#include "core/utils/SplitText.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/Utf8.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/VitalConstants.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/track/BaseTrackingRequestHandler.h"
#include "core/vitals/track/DecimalText.h"
#include "core/vitals/track/MapText.h"
#include "core/vitals/track/NumberFormatException.h"
#include "core/vitals/track/TrackConstants.h"
#include "core/vitals/track/TrackPlatform.h"
#include "core/vitals/track/TrackingEntry.h"
#include "core/vitals/track/TrackingFiltration.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {

// Compared with "greater than", so the 101st queued entry is the first to ask for a save; save()
// may still hold it back by its spacing.
constexpr size_t kQueueSaveThreshold = 100;
// A queue of one transaction's worth is saved at once, not held by the save spacing: during a
// burst the store then writes while the intake goes on, back to back while a backlog is left, and
// long before the queue's cap (TrackingRepository::MAX_QUEUED_ENTRIES); the first save of a burst
// commits a full transaction.
constexpr size_t kQueueHighWater = TrackingRepository::BATCH_SIZE;
// Caps the rows asked for in one read of one table.
constexpr int32_t kLastNReadLimit = 100;

// The first engine made in the process; weak, so that the facade that owns the engine decides its
// lifetime.
struct InstanceSlot {
    Mutex mutex;
    std::weak_ptr<Track> track VORN_GUARDED_BY(mutex);
};
InstanceSlot& instanceSlot() {
    static VornPlatform::NoDestructor<InstanceSlot>
        slot;  // never destroyed: an upload may ask while the process exits
    return *slot;
}

}  // namespace

// --- Construction and state. ---

Track::Track(bool trFilterEnable) : trFilterEnable_(trFilterEnable) {
    DatabaseProvider::shared().initialize();
    trackingRepository_ = std::make_shared<TrackingRepository>();
}

Track::~Track() = default;

std::shared_ptr<Track> Track::create(bool trFilterEnable) {
    std::shared_ptr<Track> track(new Track(trFilterEnable));
    // Loading has to wait until a shared_ptr owns the engine: load() takes weak_from_this(), which
    // would be empty inside the constructor.
    track->load();
    if (trFilterEnable) {
        try {
            track->trFiltration_ = std::make_unique<TrackingFiltration>();
        } catch (...) {
            // Without its filter the engine keeps every event, as with the filter off.
            track->failure("Exception when creating TrackingFiltration. ", std::current_exception());
        }
    }
    auto& slot = instanceSlot();
    MutexLock lock(slot.mutex);
    // The first engine keeps the slot while it lives; a later one takes it only after the earlier
    // one is gone.
    if (slot.track.expired()) slot.track = track;
    return track;
}

// Gives null when no engine was made or the registered one is gone. Otherwise the caller shares
// ownership, so the engine can't vanish during use.
std::shared_ptr<Track> Track::instance() noexcept {
    auto& slot = instanceSlot();
    MutexLock lock(slot.mutex);
    return slot.track.lock();
}

std::string Track::tag() const {
    MutexLock lock(shared_);
    return tag_;
}

void Track::setTag(const std::string& tag) {
    MutexLock lock(shared_);
    tag_ = tag;
}

// Hands out a shared copy, so a caller in the middle of its work keeps the same repository even if
// setTrackingRepository swaps it.
std::shared_ptr<TrackingRepository> Track::trackingRepository() const {
    MutexLock lock(shared_);
    return trackingRepository_;
}

void Track::setTrackingRepository(std::shared_ptr<TrackingRepository> repository) {
    MutexLock lock(shared_);
    trackingRepository_ = std::move(repository);
}

std::string Track::h() const {
    return std::to_string(identityHash(this));
}

// Drops the low four address bits and keeps the next 31, so the result is never negative: address
// 0x1230 gives 0x123, which is 291. Distinct objects can share a value, so it suits log lines but
// not identity checks.
int32_t Track::identityHash(const void* object) noexcept {
    return static_cast<int32_t>((reinterpret_cast<uintptr_t>(object) >> 4) & 0x7fffffffu);
}

void Track::failure(std::string_view prefix, const std::exception_ptr& e) const noexcept {
    try {
        const std::string logTag = tag();
        ModuleLogger(logTag).failure(prefix, e);
    } catch (...) {
        reportToHost(e);  // out of memory for the tag: the host still hears of it
    }
}

ITrackPlatform& Track::createTrackPlatform() noexcept {
    static VornPlatform::NoDestructor<TrackPlatform> platform;
    return *platform;
}

// --- Stored counters. ---

bool Track::load() {
    const auto repository = trackingRepository();
    const bool launchNewFlow = repository->shouldLaunchNewFlow();
    logMessage(LoggerConstants::INFO,
               std::string("Track.Should Launch New Flow ") + std::string(boolText(launchNewFlow)), tag());
    try {
        if (launchNewFlow) {
            // A weak reference lets the engine be destroyed while the read is pending; the result
            // is then dropped.
            std::weak_ptr<Track> self = weak_from_this();
            repository->fetchTrackingMetadata([self](int64_t lastSync, int64_t localLastSync, int32_t origin,
                                                     int32_t trackingIndex, int32_t trFilterExclIndex) {
                // Called on the database executor; the engine's state lives on the main thread.
                CoRoutineHelper::runInCoRoutineMain([=] {
                    if (auto track = self.lock())
                        track->loadTrackingMetadataFromDb(lastSync, localLastSync, origin, trackingIndex,
                                                          trFilterExclIndex);
                });
            });
        }
    } catch (...) {
        failure("Exception when loading Tracking Data from DB. ", std::current_exception());
    }
    // The answer concerns the flow only: it stays true even when the fetch above threw and no
    // stored counters will arrive.
    return launchNewFlow;
}

void Track::loadTrackingMetadataFromDb(int64_t lastSync, int64_t localLastSync, int32_t origin,
                                       int32_t trackingIndex, int32_t trFilterExclIndex) {
    VORN_ASSERT_MAIN_THREAD();
    lastSync_ = lastSync;
    localLastSync_ = localLastSync;
    // An origin of 0 means none is stored yet. The new one is drawn once here and reaches the
    // store with the metadata that save() writes.
    if (origin != 0) {
        origin_ = origin;
    } else {
        origin_ = MathsUtils::getRandomIntRange(1, TrackConstants::TRACK_ORIGIN_MAX);
        logMessage(LoggerConstants::INFO, h() + " : Creating new origin: " + std::to_string(origin_), tag());
    }
    // A stored 0 doesn't overwrite, so numbers given out before this asynchronous load stay
    // counted; a stored nonzero index replaces them.
    if (trackingIndex != 0) trackingIndex_ = trackingIndex;
    if (trFilterExclIndex != 0) trFilterExclIndex_ = trFilterExclIndex;
}

// --- Intake. ---

TrFilterVerdict Track::askFilter(const TrackingEntry& entry) const {
    // Dereferences the filter without a check, so callers must ask filterOn() first, as
    // trackCounterInternal does.
    return trFiltration_->verdictFor(entry);
}

// Tid 7 at version 3 gives "7_3".
std::string Track::filterTag(const TrFilterVerdict& verdict) {
    return std::to_string(verdict.tid) + "_" + std::to_string(verdict.version);
}

void Track::trackCounterInternal(const std::shared_ptr<TrackingEntry>& tracking) {
    VORN_ASSERT_MAIN_THREAD();
    if (filterOn()) {
        const TrFilterVerdict verdict = askFilter(*tracking);
        if (verdict.filtered && verdict.report) {
            tracking->setTfv(filterTag(verdict));
            // Diverted entries count in a sequence of their own, so they leave no gap in the
            // numbering of the kept ones. The modulo restarts the sequence at 0 after
            // TRACK_MOD_VAL - 1.
            trFilterExclIndex_ = (trFilterExclIndex_ + 1) % TrackConstants::TRACK_MOD_VAL;
            tracking->setT(trFilterExclIndex_);
            pendingFilteredTracking_->push_back(tracking);
            return;
        }
        // Sampled out without a report: the entry is dropped before it takes a number from either
        // sequence.
        if (verdict.filtered) return;
    }
    trackingIndex_ = (trackingIndex_ + 1) % TrackConstants::TRACK_MOD_VAL;
    tracking->setT(trackingIndex_);
    pendingTracking_->push_back(tracking);
    // Either queue can trigger the save, but the check runs only when an entry is kept, since both
    // filtered outcomes have returned above.
    if (pendingTracking_->size() > kQueueSaveThreshold ||
        pendingFilteredTracking_->size() > kQueueSaveThreshold) {
        save(false);
    }
}

void Track::addTrackingInListToBeSynced(const std::shared_ptr<TrackingEntry>& entry, bool isDroppedTracking) {
    // The entry goes in as it stands, with no filter question and no new number. A dropped one
    // joins the filtered queue only if filtering is enabled, because save() writes that queue
    // under the same condition and the entry would otherwise stay in memory.
    VORN_ASSERT_MAIN_THREAD();
    logMessage(
        LoggerConstants::INFO,
        h() +
            " : Adding trackImmediate type tracking into track's array to get synced in next sync cycle to "
            "prevent tracking loss :" +
            entry->getCompressedEntryWithRefId(entry->rid()),
        tag());
    (isDroppedTracking && trFilterEnable_ ? pendingFilteredTracking_ : pendingTracking_)->push_back(entry);
}

void Track::save(bool isForcedSave) {
    VORN_ASSERT_MAIN_THREAD();
    const int64_t now = getCurrentTimeStamp();
    const auto repository = trackingRepository();
    // A last save "in the future" (the clock was set back) does not hold saves off.
    const int64_t sinceLastSave = now - lastSaveTime_;
    // The interval's end still counts as spaced, so an unforced save goes through only once
    // strictly more time has passed.
    const bool spaced = sinceLastSave >= 0 && sinceLastSave <= TrackConstants::TRACK_SAVE_INTERVAL;
    if (!isForcedSave && spaced) {
        // A backlog past the high-water mark is saved now, unless its saves are failing (then the
        // spacing holds, and the queue's cap bounds its memory).
        const auto backlog = [&](const TrackingQueue& queue, TableType table) {
            return queue.size() >= kQueueHighWater && !repository->isSaveFailing(table);
        };
        const bool normalBacklog = backlog(*pendingTracking_, TableType::TRACKING_DATA);
        const bool filteredBacklog =
            trFilterEnable_ && backlog(*pendingFilteredTracking_, TableType::TR_FILTER);
        if (!normalBacklog && !filteredBacklog) return;
        // True when each backlogged queue already has a save running; a queue without backlog
        // doesn't matter. If both are backlogged and only one is being saved, this is false and
        // the full save below runs.
        const bool busy = (!normalBacklog || repository->isSaving(TableType::TRACKING_DATA)) &&
                          (!filteredBacklog || repository->isSaving(TableType::TR_FILTER));
        if (busy) {
            // The save in flight runs again over the backlog once it has cut its entries.
            if (normalBacklog) repository->appendTrackingDataToDb(pendingTracking_, TableType::TRACKING_DATA);
            if (filteredBacklog)
                repository->appendTrackingDataToDb(pendingFilteredTracking_, TableType::TR_FILTER);
            // Leaves the metadata and lastSaveTime_ alone, so this top-up doesn't restart the
            // spacing.
            return;
        }
    }
    if (!pendingTracking_->empty())
        repository->appendTrackingDataToDb(pendingTracking_, TableType::TRACKING_DATA);
    if (trFilterEnable_ && !pendingFilteredTracking_->empty()) {
        repository->appendTrackingDataToDb(pendingFilteredTracking_, TableType::TR_FILTER);
    }
    // Written even when both queues are empty, since sync times and the origin can change without
    // new entries.
    repository->updateTrackingMetadata(lastSync_, localLastSync_, origin_, trackingIndex_,
                                       trFilterExclIndex_);
    // Uses the time read on entry, so the spacing runs from the start of this save.
    lastSaveTime_ = now;
}

void Track::syncPendingTracking(bool fromServerAck, bool force, const std::string& refId,
                                const std::string& qvId) {
    VORN_ASSERT_MAIN_THREAD();
    const int64_t interval = TrackConstants::TRACK_SYNC_INTERVAL();
    const bool online = hasNetworkAccess();
    // Without a refId only force gets through, and a server acknowledgement alone does not. With a
    // refId, being online is enough.
    const bool mayProceed = refId.empty() ? force : (online || force);
    if (!mayProceed) {
        ++syncSkipCount_;
        logMessage(LoggerConstants::INFO,
                   h() + " :Not syncing due to values refId isOnline : " + refId + " " +
                       std::string(boolText(online)),
                   tag());
        return;
    }
    const int64_t now = getCurrentTimeStamp();
    // Either sync time being older than the interval makes the data stale. A local sync time in
    // the future, as after the clock was set back, counts as stale too, since its age would be
    // negative and never exceed the interval.
    const bool stale = now - lastSync_ > interval || now - localLastSync_ > interval || localLastSync_ > now;
    logMessage(LoggerConstants::INFO, "syncPendingTracking : ", tag());
    // The pause since the last processing restrains only the stale case; an acknowledgement or
    // force overrides it.
    const bool syncNow =
        (stale && now - lastProcessTrackingTime_.load() > interval) || fromServerAck || force;
    if (!syncNow) {
        // Skips add up until one call goes through regardless. With an interval of 300 the limit
        // is 30: thirty skipped calls raise the count to 30, and the next one syncs. Calls turned
        // away above for lack of network count as well.
        if (syncSkipCount_ < interval / 10) {
            ++syncSkipCount_;
            return;
        }
    }
    // Queued entries are offered to the repository before the platform is asked to send. The save
    // is unforced, so its spacing may leave recent ones queued for a later round.
    save(false);
    syncSkipCount_ = 0;
    createTrackPlatform().sendTrackingToServer(refId, qvId, force);
}

void Track::updateCountry(const std::string& country) {
    VORN_ASSERT_MAIN_THREAD();
    if (filterOn()) trFiltration_->updateCountry(country);
}

// --- Text helpers. ---

std::string Track::sanitizeIdField(std::string_view value) noexcept {
    try {
        return Utf8::repaired(replaceByDash<false, ':', '^'>(value));
    } catch (...) {
        return std::string();  // out of memory
    }
}

std::string Track::sanitizeTrackingFields(std::string_view field) noexcept {
    return replaceByDash<true, ':'>(field);
}

namespace {

// The ASCII characters the last-events text keeps; every other character becomes "-".
constexpr std::array<bool, 0x80> kKeptAscii = [] {
    // Built at compile time with everything refused by default. It has 128 slots, so a byte must
    // be known to be below 0x80 before it is used as an index.
    std::array<bool, 0x80> kept{};
    for (char c = 'a'; c <= 'z'; ++c) kept[static_cast<unsigned char>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) kept[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) kept[static_cast<unsigned char>(c)] = true;
    for (char c : std::string_view("_:@#^.~")) kept[static_cast<unsigned char>(c)] = true;
    return kept;
}();

}  // namespace

std::string Track::sanitizeTrackingData(std::string_view data) noexcept {
    std::string out;
    try {
        // Each character gives one byte, so the text never grows.
        out.resize(data.size());
        size_t written = 0;
        size_t i = 0;
        while (i < data.size()) {
            const auto byte = static_cast<unsigned char>(data[i]);
            if (byte < 0x80) {
                out[written++] = kKeptAscii[byte] ? static_cast<char>(byte) : '-';
                ++i;
                continue;
            }
            // One "-" per character: a whole UTF-8 sequence, or a single byte that starts none.
            const size_t length = byte >= 0xF5   ? 1
                                  : byte >= 0xF0 ? 4
                                  : byte >= 0xE0 ? 3
                                  : byte >= 0xC2 ? 2
                                                 : 1;
            // Assumes a lone byte until the whole sequence is confirmed. The bytes E2 82 AC form
            // one character and give "-", whereas E2 82 followed by "A" breaks off early and gives
            // "--A", because each stray byte is then handled by itself.
            size_t next = i + 1;
            if (length > 1) {
                size_t j = i + 1;
                while (j < i + length && j < data.size() &&
                       (static_cast<unsigned char>(data[j]) & 0xC0) == 0x80)
                    ++j;
                if (j == i + length) next = j;
            }
            out[written++] = '-';
            i = next;
        }
        // Cuts off the unused tail: multi-byte characters shrink to one byte, so less may be
        // written than was reserved.
        out.resize(written);
    } catch (...) {
        out.clear();  // out of memory
    }
    return out;
}

// --- Last-events text. ---

std::string Track::processLastNTracking(const std::string& rid, const std::string& dataHash,
                                        const std::string& refId) {
    // A record with its own rid passes unchanged. Otherwise its first field gives way to refId:
    // fields x, y, z become refId, y, z. The split keeps empty fields, so the others hold their
    // positions.
    if (!rid.empty()) return dataHash;
    auto fields = splitKeepingEmpty(dataHash, TrackConstants::trackFieldSeparator[0]);
    fields[0] = refId;
    return joinText(fields, TrackConstants::trackFieldSeparator,
                    [](const std::string& f) -> const std::string& { return f; });
}

std::string Track::getLastNTrackingStr(const std::string& refId) {
    VORN_ASSERT_MAIN_THREAD();
    std::string text;
    try {
        size_t rendered = 0;
        for (const auto& entry : *pendingTracking_) {
            if (rendered++ >= static_cast<size_t>(TrackConstants::MAX_TRACKING_ONE_SHOT)) break;
            // An entry without a rid is rendered with the caller's refId, matching what
            // processLastNTracking does for stored rows.
            text += entry->getCompressedEntryWithRefId(entry->rid().empty() ? refId : entry->rid());
        }
        // The queue uses up the allowance first. With a cap of 100 and 30 queued entries, 70 rows
        // may still come from the store.
        int64_t remaining =
            TrackConstants::MAX_TRACKING_ONE_SHOT - static_cast<int64_t>(pendingTracking_->size());
        if (remaining > 0) {
            const auto repository = trackingRepository();
            // A save of queued entries may have committed before its cut has taken them from the
            // queue: their rows are left out, so that each event is in the text once.
            std::unordered_set<std::string_view> queuedRecords;
            // The set holds views and not copies, so the queued entries' texts must stay unchanged
            // while rows are compared against them.
            for (const auto& entry : *pendingTracking_) queuedRecords.insert(entry->compressedEntry());
            // Captures locals by reference, so it may run only before this function returns.
            const auto appendRows = [&](const std::vector<TrackingEntity>& rows) {
                for (const auto& row : rows) {
                    if (queuedRecords.count(row.dataHash()) > 0) continue;
                    std::string record = processLastNTracking(row.rid(), row.dataHash(), refId);
                    if (!record.empty()) text += record;
                }
            };
            if (trFilterEnable_) {
                // With the filter enabled the two tables share the rest equally: of 70 remaining
                // rows, each is asked for 35. Filtered rows are requested first and so precede the
                // normal ones.
                remaining /= 2;
                repository->getLastXTracking(
                    static_cast<int32_t>(std::min<int64_t>(remaining, kLastNReadLimit)), TableType::TR_FILTER,
                    appendRows);
            }
            repository->getLastXTracking(static_cast<int32_t>(std::min<int64_t>(remaining, kLastNReadLimit)),
                                         TableType::TRACKING_DATA, appendRows);
        }
        return sanitizeTrackingData(text);
    } catch (...) {
        failure("Exception when getLastNTrackingStr from DB. ", std::current_exception());
        // A failure still yields whatever was gathered before it.
        return text;
    }
}

}  // namespace VornCore
