#include "core/vitals/track/Track.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/DeviceUtils.h"
#include "core/utils/FailureText.h"
#include "core/utils/MathsUtils.h"
#include "core/utils/NetworkUtils.h"
#include "core/utils/SplitText.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/Utf8.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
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

namespace VornCore {
namespace {

constexpr size_t kQueueSaveThreshold = 100;
// A queue past this many entries is saved at once, not held by the save spacing: the backlog of a
// burst goes to the database long before the queue's cap (TrackingRepository::MAX_QUEUED_ENTRIES).
constexpr size_t kQueueHighWater = 2000;
constexpr int32_t kLastNReadLimit = 100;
constexpr const char* kTrackLineTag = "vorn.track";
constexpr const char* kAckErrorTag = "Vorn";
// Key of the request metadata under which a batch request carries its batch.
constexpr const char* kBatchKey = "batch";

const char* boolText(bool v) {
    return v ? "true" : "false";
}

// The first engine made in the process; weak, so that the facade that owns the engine decides its
// lifetime.
struct InstanceSlot {
    std::mutex mutex;
    std::weak_ptr<Track> track;  // guarded by mutex
};
InstanceSlot& instanceSlot() {
    static auto* slot = new InstanceSlot();  // never destroyed: an upload may ask while the process exits
    return *slot;
}

std::string joinFields(const std::vector<std::string>& fields, char separator) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += separator;
        out += fields[i];
    }
    return out;
}

// Positive identity hash of an object, stable for its life.
int32_t identityHash(const void* object) {
    return static_cast<int32_t>((reinterpret_cast<uintptr_t>(object) >> 4) & 0x7fffffffu);
}

// The default text form of an entry: its kind and identity.
std::string entryText(const TrackingEntry& entry) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(identityHash(&entry)));
    return std::string("VornCore.TrackingEntry@") + hex;
}

std::shared_ptr<IVornBridgeSpecific> requireHost() {
    auto host = Vorn::requireInstance()->bridgeSpecific();
    if (!host) throw std::logic_error("the entry object has no host callbacks");
    return host;
}

std::string hostBuildNumber() {
    return requireHost()->getBuildNumber();
}

bool needsBuild(const std::string& b) {
    return b.empty() || b == "0";
}

// A decimal 32-bit value of "d": `fallback` when the key is absent (or, with `emptyIsAbsent`, empty);
// a value that is present but no such number fails.
int32_t requiredInt32(const BaseWebResponse::Data& d, const char* key, bool emptyIsAbsent) {
    const auto it = d.find(key);
    if (it == d.end() || (emptyIsAbsent && it->second.empty())) return 0;
    const auto value = parseDecimal<int32_t>(it->second);
    if (!value) throw NumberFormatException();
    return *value;
}

std::shared_ptr<const TrackingBatch> batchOf(const MetaData& metaData) {
    if (!metaData) return nullptr;
    const auto it = metaData->find(kBatchKey);
    if (it == metaData->end()) return nullptr;
    const auto* batch = std::any_cast<std::shared_ptr<const TrackingBatch>>(&it->second);
    return batch ? *batch : nullptr;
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
    track->load();
    if (trFilterEnable) {
        try {
            track->trFiltration_ = std::make_unique<TrackingFiltration>();
        } catch (...) {
            // Without its filter the engine keeps every event, as with the filter off.
            const auto e = std::current_exception();
            logMessage(LoggerConstants::ERROR,
                       "Exception when creating TrackingFiltration. " + failureText(e), track->tag());
            track->reportToHost(e);
        }
    }
    auto& slot = instanceSlot();
    std::lock_guard lock(slot.mutex);
    if (slot.track.expired()) slot.track = track;
    return track;
}

std::shared_ptr<Track> Track::instance() noexcept {
    auto& slot = instanceSlot();
    std::lock_guard lock(slot.mutex);
    return slot.track.lock();
}

std::string Track::tag() const {
    std::lock_guard lock(shared_);
    return tag_;
}

void Track::setTag(const std::string& tag) {
    std::lock_guard lock(shared_);
    tag_ = tag;
}

std::shared_ptr<TrackingRepository> Track::trackingRepository() const {
    std::lock_guard lock(shared_);
    return trackingRepository_;
}

void Track::setTrackingRepository(std::shared_ptr<TrackingRepository> repository) {
    std::lock_guard lock(shared_);
    trackingRepository_ = std::move(repository);
}

std::string Track::h() const {
    return std::to_string(identityHash(this));
}

void Track::reportToHost(std::exception_ptr e) const noexcept {
    try {
        requireHost()->analyticsLogException(e);
    } catch (...) {
        // Nobody to tell: the failure is logged already.
    }
}

ITrackPlatform& Track::createTrackPlatform() noexcept {
    static TrackPlatform platform;
    return platform;
}

// --- Stored counters. ---

bool Track::load() {
    const auto repository = trackingRepository();
    const bool launchNewFlow = repository->shouldLaunchNewFlow();
    logMessage(LoggerConstants::INFO, std::string("Track.Should Launch New Flow ") + boolText(launchNewFlow),
               tag());
    try {
        if (launchNewFlow) {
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
        const auto e = std::current_exception();
        logMessage(LoggerConstants::ERROR, "Exception when loading Tracking Data from DB. " + failureText(e),
                   tag());
        reportToHost(e);
    }
    return launchNewFlow;
}

void Track::loadTrackingMetadataFromDb(int64_t lastSync, int64_t localLastSync, int32_t origin,
                                       int32_t trackingIndex, int32_t trFilterExclIndex) {
    lastSync_ = lastSync;
    localLastSync_ = localLastSync;
    if (origin != 0) {
        origin_ = origin;
    } else {
        origin_ = MathsUtils::getRandomIntRange(1, TrackConstants::TRACK_ORIGIN_MAX);
        logMessage(LoggerConstants::INFO, h() + " : Creating new origin: " + std::to_string(origin_), tag());
    }
    if (trackingIndex != 0) trackingIndex_ = trackingIndex;
    if (trFilterExclIndex != 0) trFilterExclIndex_ = trFilterExclIndex;
}

// --- Intake. ---

Track::FilterVerdict Track::askFilter(const TrackingEntry& entry) const {
    FilterVerdict verdict;
    verdict.tid = trFiltration_->getMatchedTidForTrFilter(entry);
    verdict.filtered = trFiltration_->getTidToBeFiltered(verdict.tid);
    verdict.report = trFiltration_->getFilteredTrackingToBeSyncFlag(verdict.tid);
    return verdict;
}

std::string Track::filterTag(int32_t tid) const {
    return std::to_string(tid) + "_" + std::to_string(trFiltration_->getTidVersion(tid));
}

void Track::trackCounterInternal(const std::shared_ptr<TrackingEntry>& tracking) {
    if (filterOn()) {
        const FilterVerdict verdict = askFilter(*tracking);
        if (verdict.filtered && verdict.report) {
            tracking->setTfv(filterTag(verdict.tid));
            trFilterExclIndex_ = (trFilterExclIndex_ + 1) % TrackConstants::TRACK_MOD_VAL;
            tracking->setT(trFilterExclIndex_);
            pendingFilteredTracking_->push_back(tracking);
            return;
        }
        if (verdict.filtered) return;
    }
    trackingIndex_ = (trackingIndex_ + 1) % TrackConstants::TRACK_MOD_VAL;
    tracking->setT(trackingIndex_);
    pendingTracking_->push_back(tracking);
    if (pendingTracking_->size() > kQueueSaveThreshold ||
        pendingFilteredTracking_->size() > kQueueSaveThreshold) {
        save(false);
    }
}

void Track::addTrackingInListToBeSynced(const std::shared_ptr<TrackingEntry>& entry, bool isDroppedTracking) {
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
    const int64_t now = getCurrentTimeStamp();
    const auto repository = trackingRepository();
    // A last save "in the future" (the clock was set back) does not hold saves off.
    const int64_t sinceLastSave = now - lastSaveTime_;
    const bool spaced = sinceLastSave >= 0 && sinceLastSave <= TrackConstants::TRACK_SAVE_INTERVAL;
    if (!isForcedSave && spaced) {
        // A backlog past the high-water mark is saved now, unless its saves are failing (then the
        // spacing holds, and the queue's cap bounds its memory).
        const auto backlog = [&](const TrackingQueue& queue, TableType table) {
            return queue.size() > kQueueHighWater && !repository->isSaveFailing(table);
        };
        const bool normalBacklog = backlog(*pendingTracking_, TableType::TRACKING_DATA);
        const bool filteredBacklog =
            trFilterEnable_ && backlog(*pendingFilteredTracking_, TableType::TR_FILTER);
        if (!normalBacklog && !filteredBacklog) return;
        const bool busy = (!normalBacklog || repository->isSaving(TableType::TRACKING_DATA)) &&
                          (!filteredBacklog || repository->isSaving(TableType::TR_FILTER));
        if (busy) {
            // The save in flight runs again over the backlog once it has cut its entries.
            if (normalBacklog) repository->appendTrackingDataToDb(pendingTracking_, TableType::TRACKING_DATA);
            if (filteredBacklog)
                repository->appendTrackingDataToDb(pendingFilteredTracking_, TableType::TR_FILTER);
            return;
        }
    }
    if (!pendingTracking_->empty())
        repository->appendTrackingDataToDb(pendingTracking_, TableType::TRACKING_DATA);
    if (trFilterEnable_ && !pendingFilteredTracking_->empty()) {
        repository->appendTrackingDataToDb(pendingFilteredTracking_, TableType::TR_FILTER);
    }
    repository->updateTrackingMetadata(lastSync_, localLastSync_, origin_, trackingIndex_,
                                       trFilterExclIndex_);
    lastSaveTime_ = now;
}

void Track::syncPendingTracking(bool fromServerAck, bool force, const std::string& refId,
                                const std::string& qvId) {
    const int64_t interval = TrackConstants::TRACK_SYNC_INTERVAL();
    const bool online = hasNetworkAccess();
    const bool mayProceed = refId.empty() ? force : (online || force);
    if (!mayProceed) {
        ++syncSkipCount_;
        logMessage(LoggerConstants::INFO,
                   h() + " :Not syncing due to values refId isOnline : " + refId + " " + boolText(online),
                   tag());
        return;
    }
    const int64_t now = getCurrentTimeStamp();
    const bool stale = now - lastSync_ > interval || now - localLastSync_ > interval || localLastSync_ > now;
    logMessage(LoggerConstants::INFO, "syncPendingTracking : ", tag());
    const bool syncNow =
        (stale && now - lastProcessTrackingTime_.load() > interval) || fromServerAck || force;
    if (!syncNow) {
        if (syncSkipCount_ < interval / 10) {
            ++syncSkipCount_;
            return;
        }
    }
    save(false);
    syncSkipCount_ = 0;
    createTrackPlatform().sendTrackingToServer(refId, qvId, force);
}

void Track::updateCountry(const std::string& country) {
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

std::string Track::sanitizeTrackingData(std::string_view data) noexcept {
    static constexpr std::string_view kKept = "_:@#^.~";
    std::string out;
    try {
        out.reserve(data.size());
        size_t i = 0;
        while (i < data.size()) {
            const auto byte = static_cast<unsigned char>(data[i]);
            if (byte < 0x80) {
                const char ch = static_cast<char>(byte);
                const bool kept = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                                  (ch >= '0' && ch <= '9') || kKept.find(ch) != std::string_view::npos;
                out.push_back(kept ? ch : '-');
                ++i;
                continue;
            }
            // One "-" per character: a whole UTF-8 sequence, or a single byte that starts none.
            const size_t length = byte >= 0xF5   ? 1
                                  : byte >= 0xF0 ? 4
                                  : byte >= 0xE0 ? 3
                                  : byte >= 0xC2 ? 2
                                                 : 1;
            size_t next = i + 1;
            if (length > 1) {
                size_t j = i + 1;
                while (j < i + length && j < data.size() &&
                       (static_cast<unsigned char>(data[j]) & 0xC0) == 0x80)
                    ++j;
                if (j == i + length) next = j;
            }
            out.push_back('-');
            i = next;
        }
    } catch (...) {
        out.clear();  // out of memory
    }
    return out;
}

// --- Last-events text. ---

std::string Track::processLastNTracking(const std::string& rid, const std::string& dataHash,
                                        const std::string& refId) {
    if (!rid.empty()) return dataHash;
    auto fields = splitKeepingEmpty(dataHash, TrackConstants::trackFieldSeparator[0]);
    fields[0] = refId;
    return joinFields(fields, TrackConstants::trackFieldSeparator[0]);
}

std::string Track::getLastNTrackingStr(const std::string& refId) {
    std::string text;
    try {
        size_t rendered = 0;
        for (const auto& entry : *pendingTracking_) {
            if (rendered++ >= static_cast<size_t>(TrackConstants::MAX_TRACKING_ONE_SHOT)) break;
            text += entry->getCompressedEntryWithRefId(entry->rid().empty() ? refId : entry->rid());
        }
        int64_t remaining =
            TrackConstants::MAX_TRACKING_ONE_SHOT - static_cast<int64_t>(pendingTracking_->size());
        if (remaining > 0) {
            const auto repository = trackingRepository();
            const auto appendRows = [&](const std::vector<TrackingEntity>& rows) {
                for (const auto& row : rows) {
                    std::string record = processLastNTracking(row.rid(), row.dataHash(), refId);
                    if (!record.empty()) text += record;
                }
            };
            if (trFilterEnable_) {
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
        const auto e = std::current_exception();
        logMessage(LoggerConstants::ERROR, "Exception when getLastNTrackingStr from DB. " + failureText(e),
                   tag());
        reportToHost(e);
        return text;
    }
}

// --- Batch upload. ---

DataMap Track::trackingData(const std::string& rid, const std::string& qvId, const std::string& build,
                            const std::string& tr, const std::string& tid) {
    const auto vorn = Vorn::requireInstance();
    DataMap data = DataMap::object();
    data["rid"] = rid;
    data["gqv"] = qvId;
    data["gid"] = vorn->gameId();
    data["cli"] = vorn->cli();
    data["or"] = "0";
    data["b"] = build;
    data["tr"] = tr;
    data["tid"] = tid;
    data["cc_tz"] = std::to_string(getClientTimezoneOffset());
    return data;
}

void Track::addDeviceId(DataMap& data) {
    if (VornConstants::isStaging()) data["di"] = getDeviceIdentityId();
}

std::string Track::processTrackingDataEntity(const std::string& rid, const std::string& b,
                                             const std::string& dataHash, const std::string& trackIdText,
                                             const std::string& refId, size_t position,
                                             TrackingBatch& batch) const {
    const bool ridFixed = rid.empty();
    // Values written into a record are cleaned as the intake cleans `rid` and `b`, so that none
    // can split a record or its fields, or make the message unencodable.
    const std::string fixedRid = ridFixed ? sanitizeIdField(refId) : rid;
    const bool buildFixed = needsBuild(b);
    std::string fixedBuild = b;
    std::string result;
    try {
        if (buildFixed) fixedBuild = sanitizeIdField(hostBuildNumber());
        if (!ridFixed && !buildFixed) {
            result = dataHash;
        } else {
            auto fields = splitKeepingEmpty(dataHash, TrackConstants::trackFieldSeparator[0]);
            if (fields.size() >= 11 && !fixedBuild.empty() && !fixedRid.empty()) {
                if (ridFixed) fields[0] = fixedRid;
                if (buildFixed) fields[8] = fixedBuild;
                result = joinFields(fields, TrackConstants::trackFieldSeparator[0]);
            }
        }
    } catch (...) {
        // The row is left out of the payload; it still belongs to the batch.
        result.clear();
    }
    if (position == 0) {
        batch.rid = fixedRid;
        batch.build = fixedBuild;
        batch.trackId = trackIdText;
    }
    return result;
}

TrackingBatch Track::buildBatch(const std::vector<TrackingEntity>& rows, TableType tableType,
                                const std::string& refId) const {
    TrackingBatch batch;
    batch.tableType = tableType;
    batch.bound.tableType = tableType;
    batch.bound.rowIds.reserve(rows.size());
    batch.sent.reserve(rows.size());
    size_t position = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TrackingEntity& row = rows[i];
        // A row whose `rid` or `b` is no valid UTF-8 (stored before the intake repaired them) cannot
        // go into the message: it is left out, and does not give the batch its first-row values.
        if (!Utf8::isValid(row.rid()) || !Utf8::isValid(row.b())) {
            batch.bound.rowIds.push_back(row.id());
            batch.sent.push_back(false);
            continue;
        }
        std::string record = processTrackingDataEntity(
            row.rid(), row.b(), row.dataHash(), std::to_string(row.trackId()), refId, position++, batch);
        batch.bound.rowIds.push_back(row.id());
        batch.sent.push_back(!record.empty());
        batch.text += record;
    }
    return batch;
}

std::shared_ptr<const TrackingBatch> Track::getTrackingDataFromDb(TableType tableType,
                                                                  const std::string& refId) {
    auto batch = std::make_shared<TrackingBatch>();
    batch->tableType = tableType;
    // The row callback runs on the database executor while this upload waits for it.
    const TrackingBatchBound bound = trackingRepository()->getTrackingDataForServerSync(
        tableType, [&](const std::vector<TrackingEntity>& rows, TableType table) {
            *batch = buildBatch(rows, table, refId);
        });
    batch->bound.epoch = bound.epoch;
    return batch;
}

std::shared_ptr<BaseTrackingRequestHandler> Track::makeBatchRequest(
    const std::shared_ptr<const TrackingBatch>& batch, const std::string& qvId) {
    const std::string logTag = tag();
    const std::string text = sanitizeTrackingData(batch->text);
    auto request = std::make_shared<BaseTrackingRequestHandler>();
    request->setAction("sync");
    request->setController("track");
    request->setUrl(VitalConstants::TRACKING_SERVER());
    logMessage(LoggerConstants::DEBUGGING, "started info processing", logTag);
    DataMap data = trackingData(batch->rid, qvId, batch->build, text, batch->trackId);
    logMessage(LoggerConstants::DEBUGGING, "processing Tracking send done " + mapText(data), logTag);
    addDeviceId(data);
    request->setDataObj(std::move(data));
    logMessage(LoggerConstants::DEBUGGING, "processTracking " + text, logTag);

    const bool filtered = batch->tableType == TableType::TR_FILTER;
    if (filtered) request->setUrl(VitalConstants::TR_FILTER_REJECTED_TRACKING());
    request->setMetadata(std::make_shared<MetaDataMap>(MetaDataMap{{kBatchKey, std::any(batch)}}));
    std::weak_ptr<Track> self = weak_from_this();
    request->setOnSuccessCallback([self, filtered](const std::string& response, const MetaData& metaData) {
        auto track = self.lock();
        if (!track) return;
        if (filtered) {
            track->trFilterRespHandler(response, metaData);
        } else {
            track->trackCounterRespHandler(response, metaData);
        }
    });
    return request;
}

void Track::processTracking(const std::string& refId, const std::string& qvId) {
    lastProcessTrackingTime_.store(getCurrentTimeStamp());
    const std::string logTag = tag();
    logMessage(LoggerConstants::DEBUGGING, "processing Tracking refId " + refId + " : qvId " + qvId, logTag);
    try {
        for (TableType table : kTableTypes) {
            const auto batch = getTrackingDataFromDb(table, refId);
            if (batch->text.empty()) continue;
            makeBatchRequest(batch, qvId)->sendRequest();
            logMessage(LoggerConstants::DEBUGGING,
                       "processing Tracking send done " + refId + " : qvId " + qvId, logTag);
        }
    } catch (...) {
        const auto e = std::current_exception();
        logMessage(LoggerConstants::ERROR,
                   "Exception in vorn.track.Track.processTracking : " + failureText(e), logTag);
        reportToHost(e);
    }
}

void Track::processTrackingFromWorker(const std::string& refId, const std::string& qvId) {
    try {
        processTracking(refId, qvId);
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    } catch (...) {
        const auto e = std::current_exception();
        logMessage(LoggerConstants::ERROR,
                   "Exception in vorn.track.Track.processTrackingAwait : " + failureText(e), tag());
        reportToHost(e);
    }
}

// --- Acknowledgements. ---

void Track::trackCounterRespHandler(const std::string& response, const MetaData& metaData) {
    try {
        const BaseWebResponse reply = BaseWebResponse::decode(response, /*ignoreUnknownKeys=*/true);
        const std::string head = h() + " : trackCounterRespHandler success, action, data :  ";
        logMessage(LoggerConstants::INFO, head + response, kTrackLineTag);
        logMessage(LoggerConstants::INFO,
                   head + boolText(reply.success()) + ", " + reply.action() + ", " + mapText(reply.data()),
                   kTrackLineTag);
        std::weak_ptr<Track> self = weak_from_this();
        CoRoutineHelper::runInCoRoutineMain([self, reply, batch = batchOf(metaData)] {
            if (auto track = self.lock()) track->applyTrackingAck(reply, batch);
        });
    } catch (...) {
        logMessage(LoggerConstants::ERROR,
                   h() + " : Error in trackCounterRespHandler : " + failureText(std::current_exception()),
                   kAckErrorTag);
    }
}

void Track::applyTrackingAck(const BaseWebResponse& reply,
                             const std::shared_ptr<const TrackingBatch>& batch) {
    try {
        if (reply.action() != "sync") return;
        const auto& d = reply.data();
        const int32_t savedCount = requiredInt32(d, "savedCount", /*emptyIsAbsent=*/false);
        localLastSync_ = getCurrentTimeStamp();
        const auto lastSyncIt = d.find("lastSync");
        lastSync_ = lastSyncIt == d.end() ? 0 : parseDecimal<int64_t>(lastSyncIt->second).value_or(0);
        const int32_t lastSavedIndex = requiredInt32(d, "trackId", /*emptyIsAbsent=*/true);
        const int32_t count = reply.success() ? savedCount : 1;
        logMessage(LoggerConstants::DEBUGGING,
                   "respHandler 1: savedCount => " + std::to_string(count) + " : success => " +
                       boolText(reply.success()) + " : lastSavedIndex => " + std::to_string(lastSavedIndex) +
                       " : lastSync => " + std::to_string(lastSync_) + " : localLastSync => " +
                       std::to_string(localLastSync_),
                   tag());
        deleteAcknowledged(batch, count);
    } catch (...) {
        logMessage(LoggerConstants::ERROR,
                   h() + " : Error in trackCounterRespHandler : " + failureText(std::current_exception()),
                   kAckErrorTag);
    }
}

void Track::trFilterRespHandler(const std::string& response, const MetaData& metaData) {
    try {
        const BaseWebResponse reply = BaseWebResponse::decode(response, /*ignoreUnknownKeys=*/true);
        logMessage(LoggerConstants::INFO,
                   std::string("trFilterRespHandler success, action, data :  ") + boolText(reply.success()) +
                       ", " + reply.action() + ", " + mapText(reply.data()),
                   TrackingFiltration::TAG);
        std::weak_ptr<Track> self = weak_from_this();
        CoRoutineHelper::runInCoRoutineMain([self, reply, batch = batchOf(metaData)] {
            if (auto track = self.lock()) track->applyFilteredAck(reply, batch);
        });
    } catch (...) {
        logMessage(LoggerConstants::ERROR,
                   "Error in trFilterRespHandler : " + failureText(std::current_exception()),
                   TrackingFiltration::TAG);
    }
}

void Track::applyFilteredAck(const BaseWebResponse& reply,
                             const std::shared_ptr<const TrackingBatch>& batch) {
    try {
        if (reply.action() != "sync") return;
        const int32_t savedCount = requiredInt32(reply.data(), "savedCount", /*emptyIsAbsent=*/false);
        deleteAcknowledged(batch, reply.success() ? savedCount : 1);
    } catch (...) {
        logMessage(LoggerConstants::ERROR,
                   "Error in trFilterRespHandler : " + failureText(std::current_exception()),
                   TrackingFiltration::TAG);
    }
}

void Track::deleteAcknowledged(const std::shared_ptr<const TrackingBatch>& batch, int32_t count) {
    if (!batch) return;
    const int32_t rows = batch->rowsCovered(count);
    if (rows < 1) return;
    trackingRepository()->deleteAcknowledgedTrackingData(batch->bound, rows);
}

// --- Immediate send. ---

void Track::trackCounterImmediateInternal(const std::shared_ptr<TrackingEntry>& tr, const std::string& refId,
                                          const std::string& qvId) {
    try {
        const bool online = hasNetworkAccess();
        if (refId.empty() || !online) {
            logMessage(LoggerConstants::INFO,
                       h() + " : Not Sending due to empty refId. tracking tr : " + entryText(*tr), tag());
            bool isDropped = false;
            if (filterOn()) {
                const FilterVerdict verdict = askFilter(*tr);
                if (verdict.filtered && !verdict.report) return;
                if (verdict.filtered) {
                    tr->setTfv(filterTag(verdict.tid));
                    isDropped = true;
                }
            }
            addTrackingInListToBeSynced(tr, isDropped);
            return;
        }
        if (needsBuild(tr->b())) tr->setB(hostBuildNumber());

        bool isDropped = false;
        if (filterOn()) {
            const FilterVerdict verdict = askFilter(*tr);
            if (verdict.filtered && !verdict.report) return;
            if (verdict.filtered) {
                tr->setTfv(filterTag(verdict.tid));
                trFilterExclIndex_ = (trFilterExclIndex_ + 1) % TrackConstants::TRACK_MOD_VAL;
                tr->setT(trFilterExclIndex_);
                isDropped = true;
            }
        }
        if (!isDropped) {
            trackingIndex_ = (trackingIndex_ + 1) % TrackConstants::TRACK_MOD_VAL;
            tr->setT(trackingIndex_);
        }

        const std::string record = tr->getCompressedEntryWithRefId(tr->rid());
        const std::string d = sanitizeTrackingData(record);
        if (!sentImmediateRecords_.insert(d).second) {
            logMessage(LoggerConstants::INFO, h() + " : Not Sending duplicate tracking:" + record, tag());
            return;
        }

        auto request = std::make_shared<BaseTrackingRequestHandler>();
        request->setAction("sync");
        request->setController("track");
        request->setUrl(VitalConstants::TRACKING_SERVER());
        DataMap data = trackingData(tr->rid().empty() ? refId : tr->rid(), qvId, tr->b(), d, "1");
        addDeviceId(data);
        request->setDataObj(std::move(data));
        if (isDropped) request->setUrl(VitalConstants::TR_FILTER_REJECTED_TRACKING());
        std::weak_ptr<Track> self = weak_from_this();
        request->setOnErrorCallback([self, isDropped](const DataMap& trMap) {
            // The network layer's thread, or at once on this one: the queues live on the main thread.
            CoRoutineHelper::runInCoRoutineMain([self, isDropped, trMap] {
                if (auto track = self.lock()) track->trackCounterImmediateErrorRespHandler(trMap, isDropped);
            });
        });
        request->sendRequest();
    } catch (...) {
        const auto e = std::current_exception();
        logMessage(LoggerConstants::ERROR,
                   h() + " : Exception in trackCounterImmediateInternal : " + failureText(e), e, tag());
        reportToHost(e);
    }
}

void Track::trackCounterImmediateErrorRespHandler(const DataMap& trMap, bool isDroppedTracking) {
    try {
        logMessage(LoggerConstants::INFO,
                   h() + " : trackCounterImmediateRespHandler trMap :  " + mapText(trMap) + ",",
                   kTrackLineTag);
        if (!trMap.is_object()) return;
        const auto d = trMap.find("d");
        if (d == trMap.end() || !d->is_object()) return;
        const auto tr = d->find("tr");
        if (tr == d->end() || !tr->is_string()) return;
        if (auto entry =
                TrackingEntry::requireDecompressedEntryWithRefId(tr->get_ref<const std::string&>())) {
            addTrackingInListToBeSynced(entry, isDroppedTracking);
        }
    } catch (...) {
        logMessage(
            LoggerConstants::ERROR,
            h() + " : Error in trackImmediateErrorRespHandler: " + failureText(std::current_exception()),
            tag());
    }
}

// --- Identity mapping. ---

void Track::sendUpdateToDauMapping(DataMap pipelineTracking) {
    try {
        if (pipelineTracking.is_object()) {
            const auto qvId = pipelineTracking.find("qv_id");
            if (qvId != pipelineTracking.end() && qvId->is_string() &&
                (qvId->get_ref<const std::string&>().empty() ||
                 qvId->get_ref<const std::string&>() == "undefined")) {
                logMessage(LoggerConstants::INFO,
                           h() + " : sendUpdateToDauMapping Not Sending due to empty qvId", tag());
                return;
            }
        }
        auto request = std::make_shared<BaseTrackingRequestHandler>();
        request->setController("dau_mapping");
        request->setAction("sync");
        request->setUrl(VitalConstants::TRACK_SERVER_PIPELINE());
        request->setDataObj(std::move(pipelineTracking));
        request->setMaxRetries(TrackConstants::MAX_RETRIES_FOR_PIPELINE_TRACKING);
        request->sendRequest();
    } catch (...) {
        const auto e = std::current_exception();
        logMessage(LoggerConstants::ERROR, h() + " : Exception in sendUpdateToDauMapping : " + failureText(e),
                   e, tag());
    }
}

}  // namespace VornCore
