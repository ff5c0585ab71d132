/*
 * Uploads stored events in batches, sends single events at once and posts the identity map. For
 * each table an upload reads rows, repairs their records into one batch and attaches that batch to
 * its request, so the reply can be matched to the very rows it answers. Replies are decoded on the
 * callback thread, then applied on the main thread, where the sync times change and the covered
 * rows are deleted. A single event skips the database and returns to a queue only when it cannot
 * be sent. Failures in these paths are caught and logged, and rows without an acknowledgement are
 * not deleted here.
 */
#include <chrono>
#include <cstdio>
#include <thread>

#include "client/HostAccess.h"
#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/utils/BodyExcerpt.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/DeviceUtils.h"
#include "core/utils/FailureText.h"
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
#include "core/vitals/track/BaseTrackingRequestHandler.h"
#include "core/vitals/track/DecimalText.h"
#include "core/vitals/track/MapText.h"
#include "core/vitals/track/NumberFormatException.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackConstants.h"
#include "core/vitals/track/TrackingEntry.h"
#include "core/vitals/track/TrackingFiltration.h"

// The engine's second job: the batch upload of stored rows, its acknowledgements, the immediate
// send of single events and the identity mapping. Intake, numbering, saving and the last-events
// text are in Track.cpp.

namespace VornCore {
namespace {

// A fixed tag: lines written under it stay there even after setTag has changed the engine's own
// tag.
constexpr const char* kTrackLineTag = "vorn.track";
// The acknowledgement failures are only logged, the normal ones under "Vorn".
constexpr ModuleLogger kAckLog{"Vorn"};
constexpr ModuleLogger kFilterAckLog{TrackingFiltration::TAG};
// Key of the request metadata under which a batch request carries its batch.
constexpr const char* kBatchKey = "batch";

// The default text form of an entry: its kind and identity.
std::string entryText(int32_t identityHash) {
    // A 32-bit value prints as at most 8 hex digits, so 16 bytes hold it with its terminator; 255
    // gives "VornCore.TrackingEntry@ff".
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(identityHash));
    return std::string("VornCore.TrackingEntry@") + hex;
}

// A failure here passes to the caller: the batch leaves out the row that needed the build, and an
// immediate send is given up and reported to the host.
std::string hostBuildNumber() {
    return requireHost()->getBuildNumber();
}

// Only an empty build and exactly "0" count as not set; any other text, even "00", is kept.
bool needsBuild(std::string_view b) {
    return b.empty() || b == "0";
}

// A decimal 32-bit value of "d": `fallback` when the key is absent (or, with `emptyIsAbsent`, empty);
// a value that is present but no such number fails.
int32_t requiredInt32(const BaseWebResponse::Data& d, const char* key, bool emptyIsAbsent) {
    const auto it = d.find(key);
    if (it == d.end() || (emptyIsAbsent && it->second.empty())) return 0;
    const auto value = parseDecimal<int32_t>(it->second);
    // Throwing ends the acknowledgement before it deletes anything, so a malformed number never
    // turns into a row count. A missing key is different: it reads as 0.
    if (!value) throw NumberFormatException();
    return *value;
}

std::shared_ptr<const TrackingBatch> batchOf(const MetaData& metaData) {
    if (!metaData) return nullptr;
    const auto it = metaData->find(kBatchKey);
    if (it == metaData->end()) return nullptr;
    // The pointer form of any_cast gives null on another type instead of throwing. It matches the
    // exact type only, so makeBatchRequest must store a shared_ptr to const TrackingBatch.
    const auto* batch = std::any_cast<std::shared_ptr<const TrackingBatch>>(&it->second);
    return batch ? *batch : nullptr;
}

}  // namespace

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
    // Outside staging the map carries no "di" key at all.
    if (VornConstants::isStaging()) data["di"] = getDeviceIdentityId();
}

// Repairs one record by position: field 0 is the rid and field 8 the build. With an empty rid and
// refId "a:b", field 0 becomes "a-b", because a raw ":" would shift all later fields. An empty
// result tells buildBatch that the row is not sent.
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
        // A row that has both values passes through unchanged, without the field count check
        // below.
        if (!ridFixed && !buildFixed) {
            result = dataHash;
        } else {
            // Empty fields are kept so that the build stays at index 8 even when earlier fields
            // hold nothing.
            auto fields = splitKeepingEmpty(dataHash, TrackConstants::trackFieldSeparator[0]);
            // A record with fewer than 11 fields, or one whose replacement value is itself empty,
            // leaves the result empty.
            if (fields.size() >= 11 && !fixedBuild.empty() && !fixedRid.empty()) {
                if (ridFixed) fields[0] = fixedRid;
                if (buildFixed) fields[8] = fixedBuild;
                result = joinText(fields, TrackConstants::trackFieldSeparator,
                                  [](const std::string& f) -> const std::string& { return f; });
            }
        }
    } catch (...) {
        // The row is left out of the payload; it still belongs to the batch.
        result.clear();
    }
    // The request's rid, build and track id come from the first row, even when that row's own
    // record was left out. If the host call failed, the build recorded here is still the row's own
    // "" or "0".
    if (position == 0) {
        batch.rid = fixedRid;
        batch.build = fixedBuild;
        batch.trackId = trackIdText;
    }
    return result;
}

// Keeps the row ids and the sent flags parallel, one element per row read, whether or not the row
// yields text. With three rows whose second has an invalid rid, there are three ids, the flags are
// true, false, true, and the text holds two records.
TrackingBatch Track::buildBatch(const std::vector<TrackingEntity>& rows, TableType tableType,
                                const std::string& refId) const {
    TrackingBatch batch;
    batch.tableType = tableType;
    batch.bound.tableType = tableType;
    batch.bound.rowIds.reserve(rows.size());
    batch.sent.reserve(rows.size());
    // Counts only rows that pass the UTF-8 check, so when the first row fails it, the second gets
    // position 0 and supplies the first-row values.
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
        // Records are joined with nothing between them, so the "^" that ends a record is what
        // divides it from the next.
        batch.text += record;
    }
    return batch;
}

std::shared_ptr<const TrackingBatch> Track::getTrackingDataFromDb(TableType tableType,
                                                                  const std::string& refId) {
    auto batch = std::make_shared<TrackingBatch>();
    // Set up front so that the batch names its table even if the row callback does not run.
    batch->tableType = tableType;
    // The row callback runs on the database executor while this upload waits for it.
    const TrackingBatchBound bound = trackingRepository()->getTrackingDataForServerSync(
        tableType, [&](const std::vector<TrackingEntity>& rows, TableType table) {
            *batch = buildBatch(rows, table, refId);
        });
    // This has to follow the read: the callback assigns a whole new batch, and buildBatch does not
    // know the epoch, so an earlier value would be overwritten.
    batch->bound.epoch = bound.epoch;
    return batch;
}

// Prepares the request without sending it. The tracking endpoint is set first and replaced further
// down for a filtered batch.
std::shared_ptr<BaseTrackingRequestHandler> Track::makeBatchRequest(
    const std::shared_ptr<const TrackingBatch>& batch, const std::string& qvId) {
    const std::string logTag = tag();
    // Cleans the joined text as a whole. The separators ":" and "^" are among the characters kept,
    // so "a b:1^" becomes "a-b:1^" and still splits the same way.
    const std::string text = sanitizeTrackingData(batch->text);
    auto request = std::make_shared<BaseTrackingRequestHandler>();
    request->setAction("sync");
    request->setController("track");
    request->setUrl(VitalConstants::TRACKING_SERVER());
    logMessage(LoggerConstants::DEBUGGING, "started info processing", logTag);
    DataMap data = trackingData(batch->rid, qvId, batch->build, text, batch->trackId);
    // The batch's text is large: its two debug lines are built only when they are written.
    const bool debugLines = ModuleLogger::enabled(LoggerConstants::DEBUGGING);
    if (debugLines)
        logMessage(LoggerConstants::DEBUGGING, "processing Tracking send done " + mapText(data), logTag);
    // Added after the debug line above, so the logged map does not contain the device id.
    addDeviceId(data);
    request->setDataObj(std::move(data));
    if (debugLines) logMessage(LoggerConstants::DEBUGGING, "processTracking " + text, logTag);

    const bool filtered = batch->tableType == TableType::TR_FILTER;
    if (filtered) request->setUrl(VitalConstants::TR_FILTER_REJECTED_TRACKING());
    // The metadata shares ownership of the batch, which keeps the row ids alive until the reply,
    // however long after processTracking has returned.
    request->setMetadata(std::make_shared<MetaDataMap>(MetaDataMap{{kBatchKey, std::any(batch)}}));
    // A weak pointer, so a pending request does not keep the engine alive. A reply that comes
    // after the engine is gone does nothing, and its rows stay stored.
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
    // Stored before any work, so the time marks the start of the attempt and is set even when the
    // upload fails.
    lastProcessTrackingTime_.store(getCurrentTimeStamp());
    const std::string logTag = tag();
    logMessage(LoggerConstants::DEBUGGING, "processing Tracking refId " + refId + " : qvId " + qvId, logTag);
    // One try block covers all tables: a failure in one ends the loop, and the tables after it
    // wait for another upload.
    try {
        for (TableType table : kTableTypes) {
            const auto batch = getTrackingDataFromDb(table, refId);
            // The text is empty when the table had no rows and also when every row was left out.
            // The loop then goes on to the next table.
            if (batch->text.empty()) continue;
            makeBatchRequest(batch, qvId)->sendRequest();
            logMessage(LoggerConstants::DEBUGGING,
                       "processing Tracking send done " + refId + " : qvId " + qvId, logTag);
        }
    } catch (...) {
        ModuleLogger(logTag).failure("Exception in vorn.track.Track.processTracking : ",
                                     std::current_exception());
    }
}

void Track::processTrackingFromWorker(const std::string& refId, const std::string& qvId) {
    try {
        processTracking(refId, qvId);
        // Blocks the calling worker thread. The pause also follows a failed upload, because
        // processTracking catches its own failures.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    } catch (...) {
        failure("Exception in vorn.track.Track.processTrackingAwait : ", std::current_exception());
    }
}

// --- Acknowledgements. ---

void Track::trackCounterRespHandler(const std::string& response, const MetaData& metaData) {
    try {
        const BaseWebResponse reply = BaseWebResponse::decode(response, /*ignoreUnknownKeys=*/true);
        const std::string head = h() + " : trackCounterRespHandler success, action, data :  ";
        logMessage(LoggerConstants::INFO, head + bodyExcerpt(response), kTrackLineTag);
        logMessage(LoggerConstants::INFO,
                   head + std::string(boolText(reply.success())) + ", " + reply.action() + ", " +
                       mapText(reply.data()),
                   kTrackLineTag);
        std::weak_ptr<Track> self = weak_from_this();
        // The task runs after this call may have returned, so it takes the decoded reply and the
        // batch pointer by value instead of referring to the parameters.
        CoRoutineHelper::runInCoRoutineMain([self, reply, batch = batchOf(metaData)] {
            if (auto track = self.lock()) track->applyTrackingAck(reply, batch);
        });
    } catch (...) {
        kAckLog.logged(h() + " : Error in trackCounterRespHandler : ", std::current_exception());
    }
}

void Track::applyTrackingAck(const BaseWebResponse& reply,
                             const std::shared_ptr<const TrackingBatch>& batch) {
    VORN_ASSERT_MAIN_THREAD();
    try {
        if (reply.action() != "sync") return;
        const auto& d = reply.data();
        // Parsed before any state changes: a savedCount that is no number leaves the sync times
        // and the rows as they were.
        const int32_t savedCount = requiredInt32(d, "savedCount", /*emptyIsAbsent=*/false);
        localLastSync_ = getCurrentTimeStamp();
        const auto lastSyncIt = d.find("lastSync");
        // Unlike the counts, a missing or malformed lastSync does not fail: "abc" gives 0, which
        // replaces the earlier value.
        lastSync_ = lastSyncIt == d.end() ? 0 : parseDecimal<int64_t>(lastSyncIt->second).value_or(0);
        // The value is only logged, but parsing it still matters: text that is no number ends the
        // acknowledgement here, after the sync times were set and before any row is deleted.
        const int32_t lastSavedIndex = requiredInt32(d, "trackId", /*emptyIsAbsent=*/true);
        // A reply without success counts as 1 whatever it reports: savedCount 40 gives 40 on
        // success and 1 otherwise.
        const int32_t count = reply.success() ? savedCount : 1;
        logMessage(LoggerConstants::DEBUGGING,
                   "respHandler 1: savedCount => " + std::to_string(count) + " : success => " +
                       std::string(boolText(reply.success())) + " : lastSavedIndex => " +
                       std::to_string(lastSavedIndex) + " : lastSync => " + std::to_string(lastSync_) +
                       " : localLastSync => " + std::to_string(localLastSync_),
                   tag());
        deleteAcknowledged(batch, count);
    } catch (...) {
        kAckLog.logged(h() + " : Error in trackCounterRespHandler : ", std::current_exception());
    }
}

void Track::trFilterRespHandler(const std::string& response, const MetaData& metaData) {
    try {
        const BaseWebResponse reply = BaseWebResponse::decode(response, /*ignoreUnknownKeys=*/true);
        logMessage(LoggerConstants::INFO,
                   std::string("trFilterRespHandler success, action, data :  ") +
                       std::string(boolText(reply.success())) + ", " + reply.action() + ", " +
                       mapText(reply.data()),
                   TrackingFiltration::TAG);
        std::weak_ptr<Track> self = weak_from_this();
        // Same handover as for the normal batch: decoding stays on the callback thread, and the
        // deletion moves to the main thread.
        CoRoutineHelper::runInCoRoutineMain([self, reply, batch = batchOf(metaData)] {
            if (auto track = self.lock()) track->applyFilteredAck(reply, batch);
        });
    } catch (...) {
        kFilterAckLog.logged("Error in trFilterRespHandler : ", std::current_exception());
    }
}

void Track::applyFilteredAck(const BaseWebResponse& reply,
                             const std::shared_ptr<const TrackingBatch>& batch) {
    VORN_ASSERT_MAIN_THREAD();
    try {
        if (reply.action() != "sync") return;
        const int32_t savedCount = requiredInt32(reply.data(), "savedCount", /*emptyIsAbsent=*/false);
        // Uses the same count rule as the normal table, but leaves both sync times alone, so only
        // tracking_data replies move them.
        deleteAcknowledged(batch, reply.success() ? savedCount : 1);
    } catch (...) {
        kFilterAckLog.logged("Error in trFilterRespHandler : ", std::current_exception());
    }
}

void Track::deleteAcknowledged(const std::shared_ptr<const TrackingBatch>& batch, int32_t count) {
    VORN_ASSERT_MAIN_THREAD();
    if (!batch) return;
    // The reply counts records, while the batch also lists rows that were left out, so the count
    // is turned into a number of rows first.
    const int32_t rows = batch->rowsCovered(count);
    // A count that covers no row, such as a missing savedCount read as 0, deletes nothing.
    if (rows < 1) return;
    trackingRepository()->deleteAcknowledgedTrackingData(batch->bound, rows);
}

// --- Immediate send. ---

std::optional<bool> Track::sampleImmediate(TrackingEntry& entry) const {
    if (!filterOn()) return false;
    const TrFilterVerdict verdict = askFilter(entry);
    if (!verdict.filtered) return false;
    if (!verdict.report) return std::nullopt;
    // The tag is written into the entry itself, so callers must ask the filter before they queue
    // the entry or build its record. Rule id 12 with version 3 gives "12_3".
    entry.setTfv(filterTag(verdict));
    return true;
}

// The order of steps matters: build, filter verdict and number must all be set on the entry before
// its record is made, because the record is both the text sent and the key of the duplicate check.
void Track::trackCounterImmediateInternal(const std::shared_ptr<TrackingEntry>& tr, const std::string& refId,
                                          const std::string& qvId) {
    VORN_ASSERT_MAIN_THREAD();
    try {
        const bool online = hasNetworkAccess();
        if (refId.empty() || !online) {
            logMessage(
                LoggerConstants::INFO,
                h() + " : Not Sending due to empty refId. tracking tr : " + entryText(identityHash(tr.get())),
                tag());
            // Neither counter moves in this branch and the host is not asked for a build. An event
            // that is sampled out and not reported is dropped here too.
            const std::optional<bool> isDropped = sampleImmediate(*tr);
            if (isDropped) addTrackingInListToBeSynced(tr, *isDropped);
            return;
        }
        if (needsBuild(tr->b())) tr->setB(hostBuildNumber());

        const std::optional<bool> sampled = sampleImmediate(*tr);
        // Leaves before a number is taken, so a silently dropped event makes no gap in either
        // sequence.
        if (!sampled) return;
        const bool isDropped = *sampled;
        if (isDropped) {
            // Each counter advances before use and wraps: from 0 the first event gets 1, and after
            // 9999 comes 0.
            trFilterExclIndex_ = (trFilterExclIndex_ + 1) % TrackConstants::TRACK_MOD_VAL;
            tr->setT(trFilterExclIndex_);
        } else {
            trackingIndex_ = (trackingIndex_ + 1) % TrackConstants::TRACK_MOD_VAL;
            tr->setT(trackingIndex_);
        }

        const std::string record = tr->getCompressedEntryWithRefId(tr->rid());
        const std::string d = sanitizeTrackingData(record);
        // The record enters the set before the send and stays there if the send fails, since the
        // retry goes through the queue and not through this check. A duplicate does not give back
        // the number taken above.
        if (!sentImmediateRecords_.insert(d).second) {
            logMessage(LoggerConstants::INFO, h() + " : Not Sending duplicate tracking:" + record, tag());
            return;
        }

        auto request = std::make_shared<BaseTrackingRequestHandler>();
        request->setAction("sync");
        request->setController("track");
        request->setUrl(VitalConstants::TRACKING_SERVER());
        DataMap data = trackingData(tr->rid().empty() ? refId : std::string(tr->rid()), qvId,
                                    std::string(tr->b()), d, "1");
        addDeviceId(data);
        request->setDataObj(std::move(data));
        if (isDropped) request->setUrl(VitalConstants::TR_FILTER_REJECTED_TRACKING());
        std::weak_ptr<Track> self = weak_from_this();
        // The callback carries isDropped so that a failed record goes back to the queue it belongs
        // to. No success handler is set, because this path stored no row that would need deleting.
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
        reportToHost(e);  // the line carries the failure's causes, so it is written here
    }
}

void Track::trackCounterImmediateErrorRespHandler(const DataMap& trMap, bool isDroppedTracking) {
    VORN_ASSERT_MAIN_THREAD();
    try {
        logMessage(LoggerConstants::INFO,
                   h() + " : trackCounterImmediateRespHandler trMap :  " + mapText(trMap) + ",",
                   kTrackLineTag);
        // These checks accept only a map with an object under "d" and a string under "tr". Any
        // other shape ends quietly, with nothing queued.
        if (!trMap.is_object()) return;
        const auto d = trMap.find("d");
        if (d == trMap.end() || !d->is_object()) return;
        const auto tr = d->find("tr");
        if (tr == d->end() || !tr->is_string()) return;
        // The entry is rebuilt from the text that was sent, so it holds the cleaned values: a
        // space in the original is now "-". A null result queues nothing.
        if (auto entry =
                TrackingEntry::requireDecompressedEntryWithRefId(tr->get_ref<const std::string&>())) {
            addTrackingInListToBeSynced(entry, isDroppedTracking);
        }
    } catch (...) {
        const std::string logTag = tag();
        ModuleLogger(logTag).logged(h() + " : Error in trackImmediateErrorRespHandler: ",
                                    std::current_exception());
    }
}

// --- Identity mapping. ---

void Track::sendUpdateToDauMapping(DataMap pipelineTracking) {
    VORN_ASSERT_MAIN_THREAD();
    try {
        if (pipelineTracking.is_object()) {
            // Only a string value of "" or "undefined" stops the request; a map without "qv_id",
            // or with a value of another type, is still posted.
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
        // Moves the map away, so the check of "qv_id" has to come before this line.
        request->setDataObj(std::move(pipelineTracking));
        request->setMaxRetries(TrackConstants::MAX_RETRIES_FOR_PIPELINE_TRACKING);
        // No callback is set, so the outcome does not come back to the engine and changes none of
        // its state.
        request->sendRequest();
    } catch (...) {
        const auto e = std::current_exception();
        logMessage(LoggerConstants::ERROR, h() + " : Exception in sendUpdateToDauMapping : " + failureText(e),
                   e, tag());
    }
}

}  // namespace VornCore
