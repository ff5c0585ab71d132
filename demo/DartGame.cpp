/*
 * Plays the game's side of the SDK's Flutter channel: it sends method calls and reads back the
 * events the engine recorded. The built-in sequence and the JSON-lines script both send everything
 * through call(), which also starts the tracking clock and adds up the accepted events. Nothing is
 * collected along the way: results() works from the last event of each name, so the main queue
 * must have run long enough for those events to arrive. A step whose event stays away does not
 * stop the sequence; its result just stays empty or false.
 */
#include "DartGame.h"

#include <cstdio>
#include <fstream>

#include "DemoServerContent.h"
#include "HarnessValues.h"
#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "dispatch/MainQueue.h"

namespace VornDemo {

namespace {

using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using Json = nlohmann::json;

constexpr const char* kPlayer = VornTest::DemoServerContent::PLAYER;
// How long the game waits for one module's result event.
constexpr auto kResultWait = std::chrono::seconds(10);

// The index alone sets the varying fields, so two runs differ only in the time: index 500 gives
// world_8, "win", x0, coins:100 and opp15. Every third index, counting from 0, is a loss.
EncodableMap gameEvent(long i, int64_t now) {
    return {{"k", "level_end"},
            {"p", std::string("world_") + std::to_string(i % 12)},
            {"c", std::to_string(i)},
            {"o", i % 3 ? "win" : "lose"},
            {"f", "boss"},
            {"g", "hard"},
            {"s", std::string("x") + std::to_string(i % 5)},
            {"co", std::string("coins:") + std::to_string(i % 400)},
            {"oppId", std::string("opp") + std::to_string(i % 97)},
            {"cc", std::to_string(now)},
            {"b", "1042"},
            {"rid", DartGame::REF_ID}};
}

// A null event, which lastEvent() gives when none came, becomes "", and results() uses that as its
// mark for a missing result. An object without "d" is returned whole.
std::string dataOf(const Json& event) {
    if (!event.is_object()) return "";
    return event.contains("d") ? event["d"].dump() : event.dump();
}

}  // namespace

std::shared_ptr<VornPlatform::DartCall> DartGame::call(const std::string& method,
                                                       const EncodableValue* args) {
    const bool trackingCall = method == "Vitals.track.trackEntries";
    // The clock starts before the call goes out, so the measured time includes the handling of the
    // first batch.
    if (trackingCall && !trackingStarted_) trackingStarted_ = Clock::now();
    auto reply =
        engine_.invoke(VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, method, args);
    if (trackingCall && reply->kind() == VornPlatform::ReplyKind::Value) {
        // get_if points into the value, so a local keeps it alive while it is read. A reply of
        // another kind or type adds nothing to the count.
        const EncodableValue value = reply->value();
        if (const auto* n = std::get_if<int32_t>(&value)) tracked_ += *n;
    }
    return reply;
}

void DartGame::syncTracking(bool fromServerAck, bool force) {
    call(
        "Vitals.track.syncTracking",
        EncodableMap{{"fromServerAck", fromServerAck}, {"force", force}, {"refId", REF_ID}, {"qvId", QV_ID}});
}

// The argument must be a string of JSON; another type gives null. Text that does not parse throws
// nothing but gives a discarded value, which is neither null nor an object, so callers test
// is_object() before they read fields.
Json DartGame::lastEvent(const std::string& method) const {
    const auto events = engine_.eventsNamed(method);
    if (events.empty()) return nullptr;
    const auto* text = std::get_if<std::string>(&events.back().argument);
    return text ? Json::parse(*text, nullptr, false) : Json(nullptr);
}

// An event recorded earlier already satisfies the condition, so this cannot wait for a second
// event of the same name. playBuiltIn ignores the result and carries on after a timeout.
bool DartGame::awaitEvent(const std::string& method) {
    return VornPlatform::MainQueue::shared().runUntil([&] { return !engine_.eventsNamed(method).empty(); },
                                                      kResultWait);
}

void DartGame::playBuiltIn(const std::string& workerUrl, long events) {
    auto& mainQueue = VornPlatform::MainQueue::shared();
    call("ComplianceBridge.initialise", EncodableMap{{"sI", "demo-settings"}, {"rI", ""}});
    call("ComplianceBridge.initialiseCMP");
    awaitEvent("vorn.compliance.onCMPInitialisedCallback");
    call("ComplianceBridge.showCMPFirstLayer");
    awaitEvent("vorn.compliance.onCMPResponseCallback");

    // The events awaited show which sign-in is meant: authType 1 is answered by the Apple event, 0
    // by the Facebook one.
    call("Users.auth.login", EncodableMap{{"authType", int32_t{1}}, {"info", EncodableMap{}}});
    awaitEvent("vorn.userAuth.apple.postSignInCallback");
    call("Users.auth.login",
         EncodableMap{{"authType", int32_t{0}}, {"info", EncodableMap{{"p", "public_profile,email"}}}});
    awaitEvent("vorn.userAuth.facebook.postSignInCallback");

    const EncodableMap userInfo{{"sid", kPlayer}};
    const EncodableMap expConfig{
        {"workerURL", workerUrl}, {"syncInterval", int32_t{0}}, {"hardCodedExpFilePath", ""}};
    call("Vitals.experiment.initialiseModule",
         EncodableMap{{"config", expConfig}, {"syncId", kPlayer}, {"gameUserInfoHashMap", userInfo}});
    mainQueue.drain(std::chrono::seconds(10));
    call("Vitals.experiment.syncGameExperiments",
         EncodableMap{{"forceSync", true}, {"syncId", kPlayer}, {"gameUserInfoHashMap", userInfo}});
    call("Vitals.experiment.fetchUserExp", EncodableMap{{"syncId", kPlayer},
                                                        {"gameUserInfoHashMap", userInfo},
                                                        {"reloadExpOnLogin", true},
                                                        {"userExpUpdateTime", int32_t{0}}});
    // The fetch event comes only once the worker's reply was applied; the client's own
    // allocation sends the variant map without it.
    awaitEvent("vorn.experiments.postExperimentsFetchCallback");
    mainQueue.drain(std::chrono::seconds(10));

    call("Vitals.runtime.initialiseModule",
         EncodableMap{
             {"config", EncodableMap{{"shouldEnableClientLevelRuntimes", false}, {"attemptSync", true}}},
             {"syncId", kPlayer}});
    call("Vitals.runtime.syncRuntimes", EncodableMap{{"lastRuntimeUpdateAt", int32_t{0}}});
    // Waiting for the event's name alone would be too weak: an update without "d"."r" would end
    // the wait, and that is the field results() takes the keys from.
    mainQueue.runUntil(
        [&] {
            const Json map = lastEvent("vorn.runtime.updateRuntimeMap");
            return map.is_object() && map.contains("d") && map["d"].contains("r");
        },
        kResultWait);

    // The game plays: N events in batches of 500, the main loop turning between frames.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (long i = 0; i < events;) {
        EncodableList batch;
        // The inner loop advances i itself, so 1200 events go out as batches of 500, 500 and 200.
        // With 0 events no tracking call is made and trackingStarted() stays absent.
        for (long end = std::min(events, i + 500); i < end; ++i) batch.emplace_back(gameEvent(i, now));
        call("Vitals.track.trackEntries", EncodableMap{{"trackEntries", batch}, {"force", false}});
        mainQueue.runPending();
    }
}

// Only a file that cannot be opened gives false. A line that is not understood is reported on
// stderr and the script goes on, so true does not mean that every line was played.
bool DartGame::playScript(const std::string& path, const std::string& serverBase) {
    std::ifstream in(path);
    if (!in) return false;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        // Replaced in the raw text before parsing, so the placeholder works in any string of the
        // line. The 7 is the length of "$SERVER".
        for (size_t at; (at = text.find("$SERVER")) != std::string::npos;) text.replace(at, 7, serverBase);
        // The try covers the call as well as the parsing, so an exception from either costs one
        // line and not the rest of the script.
        try {
            const auto line = VornHarness::Json::parse(text);
            if (line.contains("method") && line["method"].is_string()) {
                if (line.contains("args")) {
                    call(line["method"].get<std::string>(), VornHarness::toValue(line["args"]));
                } else {
                    call(line["method"].get<std::string>());
                }
            } else if (line.contains("wait") && line["wait"].is_number_integer()) {
                // The condition never holds, so the main queue keeps running for the whole wait
                // and events can arrive meanwhile; a plain sleep would hold them up.
                VornPlatform::MainQueue::shared().runUntil(
                    [] { return false; }, std::chrono::milliseconds(line["wait"].get<int64_t>()));
            } else {
                std::fprintf(stderr, "vorn_demo: script line not understood: %s\n", text.c_str());
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vorn_demo: script line not understood (%s): %s\n", e.what(), text.c_str());
        }
    }
    return true;
}

ModuleResults DartGame::results() const {
    ModuleResults r;
    const Json initialised = lastEvent("vorn.compliance.onCMPInitialisedCallback");
    const Json layer = lastEvent("vorn.compliance.onCMPResponseCallback");
    // Consent counts as answered only when both events came; with one of them the text stays
    // empty.
    if (!initialised.is_null() && !layer.is_null())
        r.consent = "initialised " + dataOf(initialised) + "; first layer " + dataOf(layer);
    const Json apple = lastEvent("vorn.userAuth.apple.postSignInCallback");
    const Json facebook = lastEvent("vorn.userAuth.facebook.postSignInCallback");
    r.appleSignIn = dataOf(apple);
    r.facebookSignIn = dataOf(facebook);
    // The two sign-ins report success differently: Apple with the string "true", Facebook with the
    // number 0. A missing "success" reads as null, which equals neither.
    r.appleSignedIn =
        apple.is_object() && apple.contains("d") && apple["d"].value("success", Json()) == "true";
    r.facebookSignedIn =
        facebook.is_object() && facebook.contains("d") && facebook["d"].value("success", Json()) == 0;
    const Json variants = lastEvent("vorn.experiments.updateUserExperimentsMap");
    // An empty variant map is treated like no map, so the experiments then count as missing.
    if (variants.is_object() && variants.contains("d") && variants["d"].is_object() && !variants["d"].empty())
        r.variants = variants["d"].dump();
    const Json runtime = lastEvent("vorn.runtime.updateRuntimeMap");
    // "r" is a string that itself holds JSON, hence the second parse. If it does not yield an
    // object, no keys are listed and the count stays 0.
    if (runtime.is_object() && runtime.contains("d") && runtime["d"].contains("r") &&
        runtime["d"]["r"].is_string()) {
        const Json map = Json::parse(runtime["d"]["r"].get<std::string>(), nullptr, false);
        if (map.is_object()) {
            for (const auto& [key, value] : map.items()) {
                r.runtimeKeys += (r.runtimeKeys.empty() ? "" : ", ") + key;
                ++r.runtimeKeyCount;
            }
        }
    }
    r.workerReplyApplied = !lastEvent("vorn.experiments.postExperimentsFetchCallback").is_null();
    return r;
}

}  // namespace VornDemo
