/*
 * Turns a Dart method call into one call on the tracking facade. handleRoute runs route inside the
 * boundary guard; route splits the method name, checks the class piece and the facade, then picks
 * a local handler by the command piece. Each handler reads what it needs through one shared
 * argument reader and checks it before it touches the facade, so a bad call has no partial effect.
 */
#include "TrackRouter.h"

#include "ArgumentReader.h"
#include "MethodName.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

using VornPlatform::EncodableValue;

TrackRouter::TrackRouter(std::shared_ptr<TrackFacade> track) noexcept : track_(std::move(track)) {}

std::shared_ptr<VornCore::TrackBridge> TrackRouter::track() const noexcept {
    return track_ ? track_->core() : nullptr;
}

void TrackRouter::handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) {
    VornCore::guardBoundary(TAG, "TrackRouter.handleRoute", [&] { route(call, result); });
}

void TrackRouter::route(const VornPlatform::MethodCall& call, const FlutterResult& result) {
    const std::string& method = call.method_name();
    const auto pieces = MethodName::pieces(method);
    // The size test comes first because the later tests and the command name index into the list.
    // "Vitals.track.save" splits into "Vitals", "track" and "save"; the first piece is not
    // compared here.
    if (pieces.size() < 3 || pieces[1] != classRoute_ || !track_) {
        logInvalidMethodError(method, result);
        return;
    }
    const std::string& name = pieces[2];
    const ArgumentReader args(call);
    // The overload without the result only reports the bad arguments, so a handler that passes
    // false leaves the call unanswered here.
    const auto invalid = [&](bool reply) {
        if (reply)
            logInvalidArguments(method, call.arguments(), result);
        else
            logInvalidArguments(method, call.arguments());
    };

    const auto trackEntryImmediate = [&] {
        auto entry = args.textMap("trackingEntry");
        if (!entry) return invalid(false);
        track_->trackEntryImmediate(entry);
    };
    const auto trackEntries = [&] {
        auto entries = args.textMapList("trackEntries");
        const auto force = args.boolean("force");
        // This tests whether the flag was given, not its value: an explicit false passes and
        // reaches the facade as false.
        if (!entries || !force) return invalid(true);
        result->Success(EncodableValue(track_->trackEntries(entries->maps(), *force)));
    };
    const auto syncTracking = [&] {
        const auto fromServerAck = args.boolean("fromServerAck");
        const auto force = args.boolean("force");
        const auto refId = args.text("refId");
        const auto qvId = args.text("qvId");
        if (!fromServerAck || !force || !refId || !qvId) return invalid(true);
        track_->syncTracking(*fromServerAck, *force, *refId, *qvId);
        result->Success();
    };
    const auto getLastNTrackingStr = [&] {
        const auto refId = args.text("refId");
        if (!refId) return invalid(true);
        result->Success(EncodableValue(track_->getLastNTrackingStr(*refId)));
    };
    const auto sendUpdateToDauMapping = [&] {
        auto entry = args.textMap("trackingEntry");
        if (!entry) return invalid(true);
        track_->sendUpdateToDauMapping(entry);
    };
    const auto save = [&] {
        // Unforced, unlike VornBridge::save, which passes true.
        track_->save(false);
        result->Success();
    };
    // A new command needs both a handler above and an entry here; a name outside the table ends in
    // the invalid-method reply.
    if (!dispatch(name, {{"trackEntryImmediate", trackEntryImmediate},
                         {"trackEntries", trackEntries},
                         {"syncTracking", syncTracking},
                         {"getLastNTrackingStr", getLastNTrackingStr},
                         {"sendUpdateToDauMapping", sendUpdateToDauMapping},
                         {"save", save}}))
        logInvalidMethodError(method, result);
}

}  // namespace VornFlutterBridge
