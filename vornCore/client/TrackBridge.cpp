/*
 * Turns host string maps into tracking entries and passes them, with the other tracking commands,
 * to the process's one Track engine. An event is read and cleaned on the calling thread, and the
 * finished entry then goes to the engine on the main thread, directly or as posted work. Posted
 * work owns a shared pointer to the engine and copies of its arguments, so it depends neither on
 * this facade nor on the caller's strings still existing. It also carries its own guard, because
 * the guard around the posting call has ended by the time the work runs.
 */
#include "client/TrackBridge.h"

#include <future>

#include "client/Vorn.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/TextUtils.h"
#include "core/utils/Utf8.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/requestHandler/DataMap.h"
#include "core/vitals/track/DecimalText.h"
#include "core/vitals/track/MapText.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackingEntry.h"
#include "dispatch/MainQueue.h"

namespace VornCore {
namespace {

// The keys of the identity map, in order; each is "" when the host's map lacks it.
constexpr const char* kIdentityKeys[] = {"gid",       "cli",     "qv_id",     "tracking_id",
                                         "gqvid",     "sync_id", "xpromo_id", "adid",
                                         "device_id", "fbbid",   "appleid",   "firebase_app_ins_id"};
// Copied only when the host's map holds them.
constexpr const char* kOptionalIdentityKeys[] = {"adv_id", "idfa"};

// A failure that escapes an operation is only logged, as "Exception in vorn.track.TrackBridge.<op> : "
// (guardLogging); the one failure told to the host as well is that of a list of events.
constexpr ModuleLogger kLog{TrackBridge::TAG};

// An absent key and a key with an empty value give the same answer.
std::string valueOf(const TrackBridge::TrackingMap& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

// The event fields of a host map, as views into it ("" for an absent key).
struct HostFields {
    // The views own nothing, so the map they were read from must stay alive and unchanged until
    // buildEntry has made the entry.
    std::string_view k, p, c, o, f, g, s, co, oppId, cc, b, t, rid;
};

// The fields of a host map, owned or viewed; one pass over the map.
template <class Map>
HostFields readFields(const Map& map) noexcept {
    // One-character keys go through the switch and longer ones through the comparisons; keys
    // matching neither are skipped. Should a map present the same key twice, the later value wins.
    HostFields h;
    // The pair is bound by reference because the views must point into the map's own text; with a
    // copied pair of strings they would dangle after each iteration.
    for (const auto& [key, value] : map) {
        if (key.size() == 1) {
            switch (key[0]) {
                case 'k':
                    h.k = value;
                    break;
                case 'p':
                    h.p = value;
                    break;
                case 'c':
                    h.c = value;
                    break;
                case 'o':
                    h.o = value;
                    break;
                case 'f':
                    h.f = value;
                    break;
                case 'g':
                    h.g = value;
                    break;
                case 's':
                    h.s = value;
                    break;
                case 'b':
                    h.b = value;
                    break;
                case 't':
                    h.t = value;
                    break;
                default:
                    break;
            }
        } else if (key == "co") {
            h.co = value;
        } else if (key == "cc") {
            h.cc = value;
        } else if (key == "rid") {
            h.rid = value;
        } else if (key == "oppId") {
            h.oppId = value;
        }
    }
    return h;
}

}  // namespace

TrackBridge::TrackBridge(bool trFilterEnable) noexcept {
    // If the engine cannot be made, track_ stays null, and engineFor reports that to each
    // operation that asks for it.
    guardLogging(TAG, "Exception in vorn.track.TrackBridge.init : ", [&] {
        // One engine per process: two would number rows over the one database and lose the
        // collisions. A later facade uses the engine that exists.
        if (auto existing = Track::instance()) {
            kLog.info(std::string("vorn.track.TrackBridge.init : a tracking engine exists in this process "
                                  "(sampling filter ") +
                      std::string(boolText(existing->trFilterEnable())) + "); this facade uses it");
            // The requested filter setting has no effect on this path: a facade asking for true
            // while the engine was made with false goes on with false, and the log line above
            // shows the setting in force.
            track_ = std::move(existing);
            return;
        }
        track_ = Track::create(trFilterEnable);
    });
}

TrackBridge::~TrackBridge() = default;

std::string TrackBridge::cleanTextField(std::string_view value) noexcept {
    // The template arguments must match those of the changedByDash test in buildEntry. If they
    // differed, a field that needs cleaning could pass that test and be stored as it came.
    return Track::replaceByDash<true, ':', '^'>(value);
}

std::string TrackBridge::cleanIdField(std::string_view value) noexcept {
    return Track::sanitizeIdField(value);
}

// On the main thread the work has finished when this returns, and whatever it throws reaches the
// caller's guard. From another thread only the posting has happened by then.
void TrackBridge::onMain(std::function<void()> work) {
    if (VornPlatform::MainQueue::shared().isMainThread()) {
        work();
    } else {
        CoRoutineHelper::runInCoRoutineMain(std::move(work));
    }
}

// Returns a reference to the member. Callers that post work take a copy of the pointer, which
// keeps the engine alive until that work has run.
const std::shared_ptr<Track>& TrackBridge::engineFor(std::string_view operation) const {
    if (!track_) kLog.error(std::string(operation) + " : the tracking engine is not available");
    return track_;
}

namespace {

// Builds the entry of a host event (the steps after the test of "k"): numbers read leniently, the
// nine text fields and `b` and `rid` cleaned.
// `failurePrefix` introduces the line of a number that cannot be read.
std::shared_ptr<TrackingEntry> buildEntry(const HostFields& h, std::string_view failurePrefix) {
    int64_t cc = 0;
    int32_t t = 0;
    // A number that cannot be read does not lose the event. cc is read first, so if reading t
    // throws, cc keeps its value and t is 0; if reading cc throws, t is never tried and both are
    // 0.
    try {
        cc = parseDecimal<int64_t>(h.cc).value_or(0);
        t = parseDecimal<int32_t>(h.t).value_or(0);
    } catch (...) {
        kLog.logged(failurePrefix, std::current_exception());
        t = 0;
    }
    // Most fields need no cleaning: the entry then copies the host's text once, straight into its
    // own buffer, and only a field that changes is cleaned into a copy held here.
    std::string held[11];
    // Returns either the host's own text or the cleaned copy: "ab" comes back as the same view,
    // while "a:b" is stored in the slot as "a-b" and a view of the slot is returned. Each field
    // needs its own slot, since all the views must stay valid together until the entry is
    // constructed.
    const auto text = [&](std::string_view value, std::string& copy) -> std::string_view {
        if (!Track::changedByDash<true, ':', '^'>(value)) return value;
        copy = TrackBridge::cleanTextField(value);
        return copy;
    };
    // Two conditions must hold for an id to go through untouched: no character to replace, and
    // well-formed UTF-8. Text without ":" or "^" but with a malformed byte is therefore still
    // cleaned.
    const auto id = [&](std::string_view value, std::string& copy) -> std::string_view {
        if (!Track::changedByDash<false, ':', '^'>(value) && Utf8::isValid(value)) return value;
        copy = TrackBridge::cleanIdField(value);
        return copy;
    };
    return std::make_shared<TrackingEntry>(text(h.k, held[0]), text(h.p, held[1]), text(h.c, held[2]),
                                           text(h.o, held[3]), text(h.f, held[4]), text(h.g, held[5]),
                                           text(h.s, held[6]), text(h.co, held[7]), text(h.oppId, held[8]),
                                           cc, id(h.b, held[9]), t, id(h.rid, held[10]), "");
}

}  // namespace

template <class Map>
void TrackBridge::intake(const Map& tracking) noexcept {
    // Being static, the text can be used by the inner lambdas without a capture, including the
    // posted one that may run after this call has returned.
    static constexpr const char* kFailure =
        "Exception while creating trackingObj in vorn.track.TrackBridge.trackEntry  : ";
    if (tracking.empty()) return;
    guardLogging(TAG, kFailure, [&] {
        const HostFields fields = readFields(tracking);
        if (fields.k.empty()) return;  // absent or empty, before any cleaning
        if (!engineFor("trackEntry")) return;
        // The entry is built before the choice of thread, while the host's map is certain to
        // exist. The posted work then needs only the entry and not the views.
        auto entry = buildEntry(fields, "Exception in vorn.track.TrackBridge.trackEntry : ");
        if (VornPlatform::MainQueue::shared().isMainThread()) {
            track_->trackCounterInternal(entry);
            return;
        }
        // Captures a copy of the engine pointer instead of this, so the facade may be destroyed
        // before the work runs.
        CoRoutineHelper::runInCoRoutineMain([engine = track_, entry] {
            guardLogging(TAG, kFailure, [&] { engine->trackCounterInternal(entry); });
        });
    });
}

void TrackBridge::trackEntry(const std::optional<TrackingMap>& tracking) noexcept {
    if (tracking) intake(*tracking);
}

void TrackBridge::trackEntryImmediate(const std::optional<TrackingMap>& tracking) noexcept {
    static constexpr const char* kFailure =
        "Exception while creating trackingObj in vorn.track.TrackBridge.trackEntryImmediate : ";
    if (!tracking || tracking->empty()) return;
    guardLogging(TAG, kFailure, [&] {
        auto engine = engineFor("trackEntryImmediate");
        if (!engine) return;
        auto entry =
            buildEntry(readFields(*tracking), "Exception in vorn.track.TrackBridge.trackEntryImmediate : ");
        // readFields passes over "refId" and "qvId", so they are looked up here. They are captured
        // as owned strings because posted work can outlive the map.
        onMain([engine, entry, refId = valueOf(*tracking, "refId"), qvId = valueOf(*tracking, "qvId")] {
            guardLogging(TAG, kFailure, [&] { engine->trackCounterImmediateInternal(entry, refId, qvId); });
        });
    });
}

// The count says how many maps were passed to intake, not how many events the engine took. With
// three maps of which one lacks "k", the answer is 3 although only two entries are built. If the
// loop itself fails, the count reached so far is returned.
template <class List>
int32_t TrackBridge::trackEach(const List& list, bool force) noexcept {
    if (list.empty()) return 0;
    int32_t count = 0;
    guardReporting(TAG, "Exception in vorn.track.TrackBridge.trackEntries : ", [&] {
        for (const auto& tracking : list) {
            intake(tracking);  // the map itself, not a copy wrapped as an optional
            ++count;
        }
    });
    // Stands outside the guard, so events already handed over are still saved when the loop fails.
    // Off the main thread this save is posted after the entries, so it comes behind them in call
    // order.
    save(force);
    return count;
}

int32_t TrackBridge::trackEntries(const std::optional<std::vector<TrackingMap>>& list, bool force) noexcept {
    return list ? trackEach(*list, force) : 0;
}

int32_t TrackBridge::trackEntries(std::span<const TextMapView> list, bool force) noexcept {
    return trackEach(list, force);
}

void TrackBridge::syncTracking(bool fromServerAck, bool force, const std::string& refId,
                               const std::string& qvId) noexcept {
    guardLogging(TAG, "Exception in vorn.track.TrackBridge.syncTracking : ", [&] {
        kLog.debug(std::string("vorn.track.TrackBridge.syncTracking : fromServerAck => ") +
                   std::string(boolText(fromServerAck)) + " : force => " + std::string(boolText(force)) +
                   " : refId => " + refId + " : qvId => " + qvId);
        auto engine = engineFor("syncTracking");
        if (!engine) return;
        // The strings arrive as references and are captured by value, since a call from another
        // thread returns before the engine reads them.
        onMain([engine, fromServerAck, force, refId, qvId] {
            guardLogging(TAG, "Exception in vorn.track.TrackBridge.syncTracking : ", [&] {
                engine->syncPendingTracking(fromServerAck, force, refId, qvId);
            });
        });
    });
}

void TrackBridge::syncTrackingUsingWorkManagerAwait(const std::string& refId, const std::string& qvId,
                                                    CompletionHandler completionHandler) noexcept {
    static constexpr const char* kFailure =
        "Exception in vorn.track.TrackBridge.syncTrackingUsingWorkManagerAwait : ";
    // Carries every outcome to the host: null for success, otherwise the failure. An empty handler
    // is allowed and ignored. The handler is copied into the posted work and runs under its own
    // guard, so a handler that throws is logged and does not count as a failed upload pass.
    auto complete = [completionHandler](std::exception_ptr e) {
        if (!completionHandler) return;
        CoRoutineHelper::runInCoRoutineMain(
            [completionHandler, e] { guardLogging(TAG, kFailure, [&] { completionHandler(e); }); });
    };
    try {
        kLog.debug("syncTrackingUsingWorkManagerAwait: refId => " + refId + " : qvId => " + qvId);
        auto engine = engineFor("syncTrackingUsingWorkManagerAwait");
        if (!engine) {
            complete(std::make_exception_ptr(std::logic_error("the tracking engine is not available")));
            return;
        }
        CoRoutineHelper::runInCoRoutineIO([engine, refId, qvId, complete] {
            std::exception_ptr failure;
            try {
                // Runs on the background thread, whereas the other tracking commands here are
                // brought to the main thread first.
                engine->processTrackingFromWorker(refId, qvId);
                kLog.debug("syncTrackingUsingWorkManagerAwait: Process Done");
            } catch (...) {
                // Caught inside the job because the outer try block no longer covers it once the
                // job runs in the background. The exception pointer keeps the failure alive until
                // the handler has received it.
                failure = std::current_exception();
                kLog.logged(kFailure, failure);
            }
            complete(failure);
        });
    } catch (...) {
        // Covers failures on the calling thread, such as the job not being started, so that the
        // host is told about those as well.
        const auto e = std::current_exception();
        kLog.logged(kFailure, e);
        complete(e);
    }
}

std::string TrackBridge::getLastNTrackingStr(const std::string& refId) noexcept {
    std::string text;
    guardLogging(TAG, "Exception in vorn.track.TrackBridge.getLastNTrackingStr : ", [&] {
        kLog.debug("vorn.track.TrackBridge.getLastNTrackingStr : refId => " + refId);
        auto engine = engineFor("getLastNTrackingStr");
        if (!engine) return;
        // The main thread has to build the text directly. If it posted the work and waited, it
        // would block on a result that only it can produce.
        if (VornPlatform::MainQueue::shared().isMainThread()) {
            text = engine->getLastNTrackingStr(refId);
            return;
        }
        // A promise cannot be copied; holding it through a shared pointer lets the lambda be
        // copied and keeps the promise alive until the work has run.
        auto built = std::make_shared<std::promise<std::string>>();
        auto result = built->get_future();
        CoRoutineHelper::runInCoRoutineMain([engine, refId, built] {
            try {
                built->set_value(engine->getLastNTrackingStr(refId));
            } catch (...) {
                // Moves the failure to the waiting thread, where get() throws it again; the guard
                // there logs it and the text stays empty.
                built->set_exception(std::current_exception());
            }
        });
        // Blocks until the main thread has run the work, so a caller must not hold anything the
        // main thread is waiting for.
        text = result.get();
    });
    return text;
}

void TrackBridge::sendUpdateToDauMapping(const std::optional<TrackingMap>& tracking) noexcept {
    guardLogging(TAG, "Exception in vorn.track.TrackBridge.sendUpdateToDauMapping : ", [&] {
        kLog.debug([&] {
            return "vorn.track.TrackBridge.sendUpdateToDauMapping : tracking => " + mapText(tracking);
        });
        // Comes after the debug line, so an absent or empty map still leaves a trace in the log
        // although nothing is posted.
        if (!tracking || tracking->empty()) return;
        auto engine = engineFor("sendUpdateToDauMapping");
        if (!engine) return;
        // A host map holding only "gid" = "5" yields all twelve identity keys, "gid" as "5" and
        // the other eleven as "", with neither "adv_id" nor "idfa".
        DataMap identity = DataMap::object();
        for (const char* key : kIdentityKeys) identity[key] = valueOf(*tracking, key);
        for (const char* key : kOptionalIdentityKeys) {
            if (const auto it = tracking->find(key); it != tracking->end()) identity[key] = it->second;
        }
        onMain([engine, identity] {
            guardLogging(TAG, "Exception in vorn.track.TrackBridge.sendUpdateToDauMapping : ", [&] {
                engine->sendUpdateToDauMapping(identity);
            });
        });
    });
}

void TrackBridge::save(bool force) noexcept {
    guardLogging(TAG, "Exception in vorn.track.TrackBridge.save : ", [&] {
        auto engine = engineFor("save");
        if (!engine) return;
        // The lambda shares ownership of the engine, so a posted save still runs if the facade is
        // destroyed first.
        onMain([engine, force] {
            guardLogging(TAG, "Exception in vorn.track.TrackBridge.save : ", [&] { engine->save(force); });
        });
    });
}

void TrackBridge::updateCountry(const std::string& country) noexcept {
    guardLogging(TAG, "Exception in vorn.track.TrackBridge.updateCountry : ", [&] {
        auto engine = engineFor("updateCountry");
        if (!engine) return;
        // The country is copied into the lambda because, off the main thread, the caller's string
        // may be gone before the engine reads it.
        onMain([engine, country] {
            guardLogging(TAG, "Exception in vorn.track.TrackBridge.updateCountry : ", [&] {
                engine->updateCountry(country);
            });
        });
    });
}

}  // namespace VornCore
