// The vitals, tracking, experiment and runtime routes through the channel and its codec, over
// recording stand-ins of the core facades: per route the reply kind, the core calls and the lines.
#include <optional>

#include "BridgeFixture.h"
#include "BridgeState.h"
#include "MethodName.h"
#include "RecordingFacades.h"
#include "VitalsRouter.h"
#include "VornConfiguration.h"
#include "VornModules.h"
#include "dispatch/MainQueue.h"

using namespace VornFlutterBridge;
using RoutesTest::CallRecord;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using VornPlatform::ReplyKind;

namespace {

// Sends vitals commands as Dart would and compares the outcome with the reply, the calls that
// reached the facades and the exact log lines. build() makes a router over the recording facades
// and places it in BridgeState, where the dispatch finds it; run() then works through a table of
// Case rows. Tests about timing skip the channel, hand calls to the router directly and run the
// main queue themselves. The record and the log are emptied between steps, so each comparison
// covers one step only.
const std::string kBase = "[Vorn>vorn.BaseRouter] => ";
const std::string kExp = "[Vorn>vorn.experiment.ExperimentsRouter] => ";
const std::string kRt = "[Vorn>vorn.runtimes_bridge] => ";

// The type named is that of the whole argument and not of the part that was wrong: a map with one
// unsuitable value is logged as "EncodableMap", and a call without arguments as "nil".
std::string invalidArgument(const char* type) {
    return kBase + "called with invalid argument: " + type;
}
// Carries the full name as it was sent, so "Vitals.track.Save" appears whole and not just the
// piece that was not matched.
std::string invalidMethod(const std::string& method) {
    return kBase + "called with invalid method : " + method;
}

// A "Record" flag decides whether the module's configuration record exists at all; its partner is
// the switch stored in that record and has no effect when the record is missing. With `vitals`
// false the other flags have no effect either, since no vitals record is made to hold them.
struct Switches {
    bool trackingRecord = true, tracking = true, trFilter = false;
    bool experimentsRecord = true, experiments = true;
    bool runtimesRecord = true, runtimes = true;
    bool vitals = true;
};

// A missing record becomes a null pointer, which is a different case from a record whose switch is
// off: the runtime router is made in the second case but not in the first.
std::shared_ptr<VornConfiguration> configuration(const Switches& s) {
    std::shared_ptr<VitalsConfig> vitals;
    if (s.vitals) {
        vitals = std::make_shared<VitalsConfig>(
            s.trackingRecord ? std::make_shared<TrackingConfigs>(s.tracking, s.trFilter) : nullptr,
            s.experimentsRecord ? std::make_shared<ExperimentsConfigs>(s.experiments) : nullptr,
            s.runtimesRecord ? std::make_shared<RuntimesConfigs>(s.runtimes) : nullptr);
    }
    return std::make_shared<VornConfiguration>(vitals, nullptr);
}

// One call and its complete expected outcome. Calls and lines are compared as whole lists, so an
// extra entry or another order fails just as a missing one does.
struct Case {
    std::string method;
    // nullopt sends the call with no arguments at all, which the routers see as a null pointer and
    // not as an empty map.
    std::optional<EncodableValue> args;
    ReplyKind kind;
    EncodableValue value;  // for kind Value
    std::vector<std::string> calls;
    std::vector<std::string> lines;
};

class VitalsRoutesTest : public BridgeTest::BridgeFixture {
  protected:
    // Builds the vitals router over stand-ins, with the module table made from the same
    // configuration unless `withModules` is false, and puts it where the dispatch finds it.
    std::shared_ptr<VitalsRouter> build(const Switches& s = {}, bool withModules = true) {
        const auto config = configuration(s);
        // The module table must be in place before the router is constructed, because the
        // constructor already decides which facades to make. Without a table it makes neither a
        // track nor an experiments facade, even when their switches are on in the configuration.
        BridgeState::setModules(withModules ? std::make_shared<VornModules>(*config) : nullptr);
        auto router = std::make_shared<VitalsRouter>(*config, RoutesTest::recordingFacades(record));
        // Fills the slot directly and so takes the place of initialise(); vitals calls are no
        // longer turned away as too early.
        BridgeState::setVitalsRouter(router);
        // Constructing the router has already written "make" and callback lines. They are dropped
        // here, along with the log, so that the first case starts from nothing.
        record->take();
        log.clear();
        return router;
    }

    // Runs the cases in order against one router, so state left in it by one case is there for the
    // next. The trace names the method and its arguments, which is needed to tell the many rows
    // with the same method apart.
    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.method + " " + (c.args ? VornPlatform::describe(*c.args) : "(no arguments)"));
            log.clear();
            // The initialiseModule rows expect a value although the router answers them from a
            // later turn of the main queue, so the engine's invoke has to let that queue run
            // before it returns.
            auto reply = call(c.method, c.args ? &*c.args : nullptr);
            EXPECT_EQ(reply->kind(), c.kind) << VornPlatform::replyKindName(reply->kind());
            if (c.kind == ReplyKind::Value) {
                EXPECT_EQ(reply->value(), c.value) << VornPlatform::describe(reply->value());
            }
            EXPECT_LE(reply->replyCount(), 1);
            // take() also empties the record, so a call that should not have been made is blamed
            // on the case that caused it.
            EXPECT_EQ(record->take(), c.calls);
            EXPECT_EQ(log.lines(), c.lines);
        }
    }

    // Created with the fixture, so each test has its own; the makers and facades share it and a
    // test can go on reading it after the router is built.
    std::shared_ptr<CallRecord> record = std::make_shared<CallRecord>();
};

const EncodableMap kEntryA{{"k", "a"}, {"p", "x"}};
const EncodableMap kEntryB{{"k", "b"}};
// An entry must hold texts only. The one number in this map makes it unusable, and with it the
// whole call that carries it.
const EncodableMap kEntryWithNumber{{"k", "a"}, {"cc", int32_t{3}}};

// The track routes are strict: an argument that is missing or of another kind stops the call
// before the core and logs one line. What Dart sees differs by route. trackEntryImmediate sends no
// reply in either case, while sendUpdateToDauMapping sends none on success but nil when it refuses
// its argument.
TEST_F(VitalsRoutesTest, TrackRoutes) {
    build();
    // The well-formed arguments. Two of the rows below change one value each, a number for refId
    // and 1.0 for a flag, and both are refused: neither is converted.
    const EncodableValue sync =
        EncodableMap{{"fromServerAck", true}, {"force", false}, {"refId", "r"}, {"qvId", "q"}};
    // Entries A and B give a count of 2 and an empty list gives 0, but one bad entry refuses the
    // whole list, so A is not tracked on its own. `save` ignores its arguments and passes false.
    // Names are split at the dots with empty pieces dropped, so "Vitals..track..save" works, and a
    // piece after the command, as in "Vitals.track.save.extra", is ignored. Case still counts:
    // "Save" and "Track" are unknown.
    run({
        {"Vitals.track.trackEntryImmediate",
         EncodableMap{{"trackingEntry", kEntryA}},
         ReplyKind::None,
         {},
         {R"(trackEntryImmediate {"k":"a","p":"x"})"},
         {}},
        {"Vitals.track.trackEntryImmediate", std::nullopt, ReplyKind::None, {}, {}, {invalidArgument("nil")}},
        {"Vitals.track.trackEntryImmediate",
         EncodableMap{{"trackingEntry", kEntryWithNumber}},
         ReplyKind::None,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.trackEntryImmediate",
         EncodableList{kEntryA},
         ReplyKind::None,
         {},
         {},
         {invalidArgument("EncodableList")}},
        {"Vitals.track.trackEntries",
         EncodableMap{{"trackEntries", EncodableList{kEntryA, kEntryB}}, {"force", true}},
         ReplyKind::Value,
         int32_t{2},
         {R"(trackEntries {"k":"a","p":"x"} {"k":"b"} true)"},
         {}},
        {"Vitals.track.trackEntries",
         EncodableMap{{"trackEntries", EncodableList{}}, {"force", true}},
         ReplyKind::Value,
         int32_t{0},
         {"trackEntries true"},
         {}},
        {"Vitals.track.trackEntries",
         EncodableMap{{"trackEntries", EncodableList{kEntryA, kEntryWithNumber}}, {"force", true}},
         ReplyKind::Nil,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.trackEntries",
         EncodableMap{{"trackEntries", EncodableList{EncodableMap{{"k", EncodableMap{{"n", "x"}}}}}},
                      {"force", true}},
         ReplyKind::Nil,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.trackEntries",
         EncodableMap{{"trackEntries", EncodableList{kEntryA}}},
         ReplyKind::Nil,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.trackEntries",
         EncodableMap{{"trackEntries", EncodableList{kEntryA}}, {"force", int32_t{1}}},
         ReplyKind::Nil,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.trackEntries", int64_t{5}, ReplyKind::Nil, {}, {}, {invalidArgument("int64_t")}},
        {"Vitals.track.syncTracking", sync, ReplyKind::Nil, {}, {"syncTracking true false r q"}, {}},
        {"Vitals.track.syncTracking",
         EncodableMap{{"fromServerAck", true}, {"force", false}, {"refId", int32_t{7}}, {"qvId", "q"}},
         ReplyKind::Nil,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.syncTracking",
         EncodableMap{{"fromServerAck", 1.0}, {"force", false}, {"refId", "r"}, {"qvId", "q"}},
         ReplyKind::Nil,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.getLastNTrackingStr",
         EncodableMap{{"refId", "r1"}},
         ReplyKind::Value,
         "last of r1",
         {"getLastNTrackingStr r1"},
         {}},
        {"Vitals.track.getLastNTrackingStr",
         EncodableMap{{"refId", int64_t{1}}},
         ReplyKind::Nil,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.getLastNTrackingStr", std::nullopt, ReplyKind::Nil, {}, {}, {invalidArgument("nil")}},
        {"Vitals.track.sendUpdateToDauMapping",
         EncodableMap{{"trackingEntry", kEntryB}},
         ReplyKind::None,
         {},
         {R"(sendUpdateToDauMapping {"k":"b"})"},
         {}},
        {"Vitals.track.sendUpdateToDauMapping",
         EncodableMap{{"trackingEntry", EncodableMap{{"k", true}}}},
         ReplyKind::Nil,
         {},
         {},
         {invalidArgument("EncodableMap")}},
        {"Vitals.track.save", EncodableList{true}, ReplyKind::Nil, {}, {"save false"}, {}},
        {"Vitals..track..save", std::nullopt, ReplyKind::Nil, {}, {"save false"}, {}},
        {"Vitals.track.save.extra", std::nullopt, ReplyKind::Nil, {}, {"save false"}, {}},
        {"Vitals.track", std::nullopt, ReplyKind::Nil, {}, {}, {invalidMethod("Vitals.track")}},
        {"Vitals.track.Save", std::nullopt, ReplyKind::Nil, {}, {}, {invalidMethod("Vitals.track.Save")}},
        {"Vitals.Track.save", std::nullopt, ReplyKind::Nil, {}, {}, {invalidMethod("Vitals.Track.save")}},
        {"Vitals.", std::nullopt, ReplyKind::Nil, {}, {}, {invalidMethod("Vitals.")}},
        {"Vitals.fitness.get", std::nullopt, ReplyKind::Nil, {}, {}, {invalidMethod("Vitals.fitness.get")}},
    });
}

// Dart's key order survives the channel: the facades receive the maps as Dart wrote them.
TEST_F(VitalsRoutesTest, TextMapsKeepDartsKeyOrder) {
    build();
    // The keys are in neither rising nor falling order, so a sorting map on the way would turn z,
    // a, m into a, m, z and fail the comparison. The order matters because the maps are compared,
    // and passed on, as sequences of pairs.
    const EncodableMap unsorted{{"z", "1"}, {"a", "2"}, {"m", "3"}};
    const EncodableMap user{{"zeta", "z"}, {"alpha", "a"}, {"mid", "m"}};
    run({
        {"Vitals.track.trackEntries",
         EncodableMap{{"trackEntries", EncodableList{unsorted, EncodableMap{{"k", "b"}, {"c", "2"}}}},
                      {"force", false}},
         ReplyKind::Value,
         int32_t{2},
         {R"(trackEntries {"z":"1","a":"2","m":"3"} {"k":"b","c":"2"} false)"},
         {}},
        {"Vitals.track.trackEntryImmediate",
         EncodableMap{{"trackingEntry", unsorted}},
         ReplyKind::None,
         {},
         {R"(trackEntryImmediate {"z":"1","a":"2","m":"3"})"},
         {}},
    });
    const EncodableValue sync =
        EncodableMap{{"forceSync", true}, {"syncId", "s"}, {"gameUserInfoHashMap", user}};
    // Uses call() and not run(), as only the map that reaches the facade matters here; the reply
    // and the log lines of this route are checked in ExperimentRoutes.
    call("Vitals.experiment.syncGameExperiments", &sync);
    EXPECT_EQ(record->take(),
              std::vector<std::string>{R"(syncGameExperiments s true {"zeta":"z","alpha":"a","mid":"m"})"});
}

// The experiment routes are lenient where the track routes are strict. A missing or unsuitable
// plain value falls back to false, "" or 0 and the core is still called; only an unusable user map
// or configuration holds the call back. The reply is the same either way, so the log line is what
// tells the two outcomes apart.
TEST_F(VitalsRoutesTest, ExperimentRoutes) {
    build();
    // This line is written before the command is looked at, so it also comes first for names that
    // turn out to be unknown.
    const auto entry = [](const std::string& method) {
        return kExp + "inside experimentsrouter with method " + method;
    };
    const EncodableMap user{{"uid", "u1"}};
    const std::string done = "Done with attempt to bridge.";
    // The line for a fetch without a usable user map. The values that follow it show the
    // fallbacks: with only syncId given it ends in "s, false, 0".
    const std::string fetchAbsent =
        "bridge.fetchUserExp called with syncId, reloadExpOnLogin, userExpUpdateTime and null "
        "gameUserInfoInfoHashMap: ";
    // Varies the update time alone. Whole numbers that fit 32 bits pass, so 77 stays 77 and -9
    // sent as int64_t stays -9; 4294967296 is too large and becomes 0, as do 1.5 and true.
    const auto fetch = [&](EncodableValue updateTime) {
        return EncodableMap{{"syncId", "s"},
                            {"gameUserInfoHashMap", user},
                            {"reloadExpOnLogin", true},
                            {"userExpUpdateTime", std::move(updateTime)}};
    };
    // Mixes the value kinds so that the JSON form shows each one kept: 0.5 stays a fraction,
    // 5000000000 is beyond 32 bits but is not cut, and the nested list keeps its number and its
    // text. Unlike the user map, a configuration may hold values that are not texts.
    const EncodableMap config{{"workerURL", "http://127.0.0.1:1/w"},
                              {"syncInterval", int32_t{60}},
                              {"ratio", 0.5},
                              {"big", int64_t{5000000000}},
                              {"list", EncodableList{int32_t{1}, "a"}}};
    const std::string m = "Vitals.experiment.";
    // Two unknown names end differently: "Vitals.experiment.getExpMap" gets no reply, while
    // "Vitals.experiment", which has no command piece, is answered nil. A configuration given as
    // the text "{}" does not count as a map, so that call never reaches the core, yet its reply is
    // still "".
    run({
        {m + "syncGameExperiments",
         std::nullopt,
         ReplyKind::Value,
         "",
         {},
         {entry(m + "syncGameExperiments"),
          kExp + "bridge.syncGameExperiments called with forceSync, syncId and null gameUserInfoInfoHashMap: "
                 "false, ",
          kExp + done + "syncGameExperiments"}},
        {m + "syncGameExperiments",
         EncodableMap{{"forceSync", true}, {"syncId", "s1"}, {"gameUserInfoHashMap", user}},
         ReplyKind::Value,
         "",
         {R"(syncGameExperiments s1 true {"uid":"u1"})"},
         {entry(m + "syncGameExperiments"),
          kExp +
              R"(bridge.syncGameExperiments called with forceSync, syncId and gameUserInfoInfoHashMap: true, s1, {"uid":"u1"})",
          kExp + done + "syncGameExperiments"}},
        // A number is not a Boolean, and a number among the map's values makes the map absent.
        {m + "syncGameExperiments",
         EncodableMap{{"forceSync", int32_t{1}}, {"syncId", int32_t{2}}, {"gameUserInfoHashMap", user}},
         ReplyKind::Value,
         "",
         {R"(syncGameExperiments  false {"uid":"u1"})"},
         {entry(m + "syncGameExperiments"),
          kExp +
              R"(bridge.syncGameExperiments called with forceSync, syncId and gameUserInfoInfoHashMap: false, , {"uid":"u1"})",
          kExp + done + "syncGameExperiments"}},
        {m + "loadUserExperiments",
         EncodableMap{{"syncId", "s2"}, {"gameUserInfoHashMap", user}},
         ReplyKind::None,
         {},
         {R"(loadUserExperiments s2 {"uid":"u1"})"},
         {entry(m + "loadUserExperiments"),
          kExp +
              R"(bridge.loadUserExperiments called with syncId and gameUserInfoInfoHashMap: s2, {"uid":"u1"})",
          kExp + done + "loadUserExperiments"}},
        {m + "loadUserExperiments",
         EncodableMap{{"syncId", "s2"},
                      {"gameUserInfoHashMap", EncodableMap{{"uid", "u1"}, {"lvl", int32_t{3}}}}},
         ReplyKind::None,
         {},
         {},
         {entry(m + "loadUserExperiments"),
          kExp + "bridge.loadUserExperiments called with syncId and null gameUserInfoInfoHashMap: s2",
          kExp + done + "loadUserExperiments"}},
        {m + "fetchUserExp",
         fetch(int32_t{77}),
         ReplyKind::None,
         {},
         {R"(fetchUserExp s {"uid":"u1"} true 77)"},
         {entry(m + "fetchUserExp"), kExp + R"(bridge.fetchUserExp called: s, {"uid":"u1"}, true, 77)",
          kExp + done + "fetchUserExp"}},
        {m + "fetchUserExp",
         fetch(int64_t{4294967296}),
         ReplyKind::None,
         {},
         {R"(fetchUserExp s {"uid":"u1"} true 0)"},
         {entry(m + "fetchUserExp"), kExp + R"(bridge.fetchUserExp called: s, {"uid":"u1"}, true, 0)",
          kExp + done + "fetchUserExp"}},
        {m + "fetchUserExp",
         fetch(1.5),
         ReplyKind::None,
         {},
         {R"(fetchUserExp s {"uid":"u1"} true 0)"},
         {entry(m + "fetchUserExp"), kExp + R"(bridge.fetchUserExp called: s, {"uid":"u1"}, true, 0)",
          kExp + done + "fetchUserExp"}},
        {m + "fetchUserExp",
         fetch(int64_t{-9}),
         ReplyKind::None,
         {},
         {R"(fetchUserExp s {"uid":"u1"} true -9)"},
         {entry(m + "fetchUserExp"), kExp + R"(bridge.fetchUserExp called: s, {"uid":"u1"}, true, -9)",
          kExp + done + "fetchUserExp"}},
        {m + "fetchUserExp",
         fetch(true),
         ReplyKind::None,
         {},
         {R"(fetchUserExp s {"uid":"u1"} true 0)"},
         {entry(m + "fetchUserExp"), kExp + R"(bridge.fetchUserExp called: s, {"uid":"u1"}, true, 0)",
          kExp + done + "fetchUserExp"}},
        {m + "fetchUserExp",
         EncodableMap{{"gameUserInfoHashMap", user}},
         ReplyKind::None,
         {},
         {R"(fetchUserExp  {"uid":"u1"} false 0)"},
         {entry(m + "fetchUserExp"), kExp + R"(bridge.fetchUserExp called: , {"uid":"u1"}, false, 0)",
          kExp + done + "fetchUserExp"}},
        {m + "fetchUserExp",
         EncodableMap{{"syncId", "s"}, {"gameUserInfoHashMap", EncodableMap{{"uid", 1.0}}}},
         ReplyKind::None,
         {},
         {},
         {entry(m + "fetchUserExp"), kExp + fetchAbsent + "s, false, 0", kExp + done + "fetchUserExp"}},
        {m + "initialiseModule",
         EncodableMap{{"config", config}, {"syncId", "s3"}, {"gameUserInfoHashMap", user}},
         ReplyKind::Value,
         "",
         {R"(experiments.initialiseModule {"workerURL":"http://127.0.0.1:1/w","syncInterval":60,"ratio":0.5,"big":5000000000,"list":[1,"a"]} s3 {"uid":"u1"})"},
         {entry(m + "initialiseModule"),
          kExp +
              R"(bridge.initialiseModule called with syncId, config and gameUserInfoInfoHashMap: s3, {"workerURL":"http://127.0.0.1:1/w","syncInterval":60,"ratio":0.5,"big":5000000000,"list":[1,"a"]}, {"uid":"u1"})",
          kExp + done + "initialiseModule"}},
        {m + "initialiseModule",
         EncodableMap{{"syncId", "s3"}, {"gameUserInfoHashMap", user}},
         ReplyKind::Value,
         "",
         {},
         {entry(m + "initialiseModule"),
          kExp +
              "bridge.initialiseModule called with syncId, null gameUserInfoInfoHashMap or null config: s3",
          kExp + done + "initialiseModule"}},
        {m + "initialiseModule",
         EncodableMap{{"config", "{}"}, {"gameUserInfoHashMap", user}},
         ReplyKind::Value,
         "",
         {},
         {entry(m + "initialiseModule"),
          kExp + "bridge.initialiseModule called with syncId, null gameUserInfoInfoHashMap or null config: ",
          kExp + done + "initialiseModule"}},
        {m + "retryLoadExperimentOnBridge",
         EncodableList{},
         ReplyKind::None,
         {},
         {"retryLoadExperimentOnBridge"},
         {entry(m + "retryLoadExperimentOnBridge")}},
        {m + "getExpMap",
         std::nullopt,
         ReplyKind::None,
         {},
         {},
         {entry(m + "getExpMap"), invalidMethod(m + "getExpMap")}},
        {"Vitals.experiment",
         std::nullopt,
         ReplyKind::Nil,
         {},
         {},
         {entry("Vitals.experiment"), invalidMethod("Vitals.experiment")}},
    });
}

// Covers the three runtime commands and two unknown names. initialiseModule needs both a
// configuration map and a text syncId, while syncRuntimes calls the core whatever it is given,
// with 0 in place of a time it cannot use.
TEST_F(VitalsRoutesTest, RuntimeRoutes) {
    build();
    const auto entry = [](const std::string& method) {
        return kRt + "inside runtimeRouter with method " + method;
    };
    const std::string m = "Vitals.runtime.";
    // The value 2.0 must be written as 2.0 and not as 2, which shows that a Dart double stays a
    // double on its way into the JSON.
    const EncodableMap config{{"shouldEnableClientLevelRuntimes", true}, {"attemptSync", false}, {"n", 2.0}};
    // The same three lines serve a missing or numeric syncId, a configuration that is no map, and
    // a call without arguments. The text speaks of the configuration even when only the syncId is
    // at fault.
    const std::vector<std::string> configNull = {entry(m + "initialiseModule"),
                                                 kRt + "Config is null in bridge.initialiseModule",
                                                 kRt + "Done with attempt to bridge.initialiseModule"};
    // Builds a row for syncRuntimes in which just the arguments and the number expected at the
    // core differ; the command sends no reply, so that number is the only visible effect.
    const auto sync = [&](std::optional<EncodableValue> args, int32_t expected) {
        return Case{m + "syncRuntimes",
                    std::move(args),
                    ReplyKind::None,
                    {},
                    {"fetchNewRuntimeFile " + std::to_string(expected)},
                    {entry(m + "syncRuntimes")}};
    };
    const auto at = [](EncodableValue v) { return EncodableMap{{"lastRuntimeUpdateAt", std::move(v)}}; };
    // The time must be a whole number within 32 bits, whatever kind carries it: 42, 7 as int64_t
    // and 3.0 arrive as 42, 7 and 3. The values 5000000000, 3.25, true and the text "5" all become
    // 0, as does an argument that is not a map.
    run({
        {m + "initialiseModule",
         EncodableMap{{"config", config}, {"syncId", "s"}},
         ReplyKind::Value,
         "",
         {R"(runtimes.initialiseModule {"shouldEnableClientLevelRuntimes":true,"attemptSync":false,"n":2.0} s)"},
         {entry(m + "initialiseModule"), kRt + "Done with attempt to bridge.initialiseModule"}},
        {m + "initialiseModule", EncodableMap{{"config", config}}, ReplyKind::Value, "", {}, configNull},
        {m + "initialiseModule",
         EncodableMap{{"config", config}, {"syncId", int32_t{1}}},
         ReplyKind::Value,
         "",
         {},
         configNull},
        {m + "initialiseModule",
         EncodableMap{{"config", "x"}, {"syncId", "s"}},
         ReplyKind::Value,
         "",
         {},
         configNull},
        {m + "initialiseModule", std::nullopt, ReplyKind::Value, "", {}, configNull},
        sync(std::nullopt, 0),
        sync(EncodableList{int32_t{5}}, 0),
        sync(at(int32_t{42}), 42),
        sync(at(int64_t{7}), 7),
        sync(at(int64_t{5000000000}), 0),
        sync(at(3.0), 3),
        sync(at(3.25), 0),
        sync(at(true), 0),
        sync(at("5"), 0),
        {m + "retryLoadRuntimeOnBridge",
         std::nullopt,
         ReplyKind::None,
         {},
         {"retryLoadRuntimeOnBridge"},
         {entry(m + "retryLoadRuntimeOnBridge")}},
        {m + "getRawRuntimeString",
         std::nullopt,
         ReplyKind::None,
         {},
         {},
         {entry(m + "getRawRuntimeString"), invalidMethod(m + "getRawRuntimeString")}},
        {"Vitals.runtime",
         std::nullopt,
         ReplyKind::Nil,
         {},
         {},
         {entry("Vitals.runtime"), invalidMethod("Vitals.runtime")}},
    });
}

// Checks which facades the constructor makes for each mix of records, switches and module table,
// and then that a module left without a router stays silent.
TEST_F(VitalsRoutesTest, ModuleRoutersFollowTheRecordsAndSwitches) {
    struct Build {
        const char* name;
        Switches switches;
        bool withModules;
        // The order counts: track, experiments, runtimes, with the callbacks of the latter two
        // handed over right after each facade is made and before the next one.
        std::vector<std::string> made;  // the facades made, in order
    };
    Switches filter;
    filter.trFilter = true;
    Switches off;
    // The records still exist here and only their switches are off, unlike `none` below, where the
    // records themselves are missing.
    off.tracking = off.experiments = off.runtimes = false;
    Switches none;
    none.trackingRecord = none.experimentsRecord = none.runtimesRecord = false;
    Switches noVitals;
    noVitals.vitals = false;
    const Build builds[] = {
        {"all on",
         {},
         true,
         {"make track false", "make experiments", "experiments.initialiseCallbacks sink", "make runtimes",
          "runtimes.initialiseCallbacks sink"}},
        {"filter on",
         filter,
         true,
         {"make track true", "make experiments", "experiments.initialiseCallbacks sink", "make runtimes",
          "runtimes.initialiseCallbacks sink"}},
        // The runtime router needs only its record; its switch is not read.
        {"switches off", off, true, {"make runtimes", "runtimes.initialiseCallbacks sink"}},
        {"no records", none, true, {}},
        {"no vitals record", noVitals, true, {}},
        // Without a module table every switch counts as off.
        {"no module table", {}, false, {"make runtimes", "runtimes.initialiseCallbacks sink"}},
    };
    for (const Build& b : builds) {
        SCOPED_TRACE(b.name);
        const auto config = configuration(b.switches);
        BridgeState::setModules(b.withModules ? std::make_shared<VornModules>(*config) : nullptr);
        // Constructed here and not through build(), which would throw away the "make" lines that
        // this test compares.
        auto router = std::make_shared<VitalsRouter>(*config, RoutesTest::recordingFacades(record));
        EXPECT_EQ(record->take(), b.made);
        BridgeState::setVitalsRouter(router);
        // A module without a router answers nil, writes nothing and reaches nothing.
        for (const char* method : {"Vitals.track.save", "Vitals.experiment.initialiseModule",
                                   "Vitals.runtime.retryLoadRuntimeOnBridge"}) {
            // The second piece names the module: "Vitals.track.save" splits into Vitals, track and
            // save, so index 1 gives "track".
            const std::string module = MethodName::pieces(method)[1];
            const bool made = (module == "track" && router->trackRouter()) ||
                              (module == "experiment" && router->experimentsRouter()) ||
                              (module == "runtime" && router->runtimesRouter());
            // Modules that have a router are covered by the route tests. Skipping them leaves the
            // rest, where even the "invalid method" line must be absent: a module that is switched
            // off is not an error.
            if (made) continue;
            log.clear();
            auto reply = call(method);
            EXPECT_EQ(reply->kind(), ReplyKind::Nil) << method;
            EXPECT_TRUE(record->take().empty()) << method;
            EXPECT_TRUE(log.lines().empty()) << method;
        }
    }
}

// Replies through a reply function that records what it was sent, so that a test can look
// before the main queue runs.
struct RecordedReply {
    // The reply function captures this object by pointer, so the object must outlive results that
    // still wait in the main queue. It ignores the bytes and notes the name alone, since these
    // tests ask when and in what order replies come, not what they hold.
    std::shared_ptr<VornPlatform::MethodResult> result(const std::string& name) {
        return std::make_shared<VornPlatform::MethodResult>(
            name, [this, name](std::vector<uint8_t>) { replies.push_back(name); });
    }
    std::vector<std::string> replies;
};

// Both modules put their initialiseModule work on the one main queue, so the replies and the core
// calls follow the order of arrival across modules and are not grouped by module.
TEST_F(VitalsRoutesTest, InitialiseModuleRepliesFromALaterMainQueueTurnInArrivalOrder) {
    auto router = build();
    RecordedReply recorded;
    // Empty maps count as present: they pass the checks and reach the core as {}, unlike missing
    // ones, which would hold the call back.
    const EncodableValue exp =
        EncodableMap{{"config", EncodableMap{}}, {"syncId", "1"}, {"gameUserInfoHashMap", EncodableMap{}}};
    const EncodableValue rt = EncodableMap{{"config", EncodableMap{}}, {"syncId", "2"}};
    // Calls the router directly, because a call through the engine comes back with its reply and
    // would hide that the work was put off. The arguments are copied, as MethodCall takes
    // ownership of its own value.
    const auto send = [&](const std::string& method, const EncodableValue& args, const std::string& tag) {
        router->handleRoute(VornPlatform::MethodCall(method, std::make_unique<EncodableValue>(args)),
                            recorded.result(tag));
    };
    send("Vitals.experiment.initialiseModule", exp, "experiment 1");
    send("Vitals.runtime.initialiseModule", rt, "runtime 2");
    send("Vitals.experiment.initialiseModule", exp, "experiment 3");
    // Nothing may have happened yet: neither a reply nor a core call is allowed before the queue
    // gets its turn, which the test grants by hand with runPending().
    EXPECT_TRUE(recorded.replies.empty());
    EXPECT_TRUE(record->take().empty());
    VornPlatform::MainQueue::shared().runPending();
    EXPECT_EQ(recorded.replies, (std::vector<std::string>{"experiment 1", "runtime 2", "experiment 3"}));
    EXPECT_EQ(record->take(), (std::vector<std::string>{"experiments.initialiseModule {} 1 {}",
                                                        "runtimes.initialiseModule {} 2",
                                                        "experiments.initialiseModule {} 1 {}"}));
}

// Once runtime data is loaded, initialiseModule answers at once without the core. The flag is read
// when the call arrives and not again when queued work runs; a later read would drop work that had
// already been accepted.
TEST_F(VitalsRoutesTest, RuntimeShortcutReadsTheProxyFlagOnArrivalOnly) {
    auto router = build();
    RecordedReply recorded;
    const auto send = [&](const std::string& tag) {
        router->handleRoute(VornPlatform::MethodCall("Vitals.runtime.initialiseModule",
                                                     std::make_unique<EncodableValue>(EncodableMap{
                                                         {"config", EncodableMap{}}, {"syncId", "s"}})),
                            recorded.result(tag));
    };
    // Flag clear on arrival: the work runs even though the flag is set before it does.
    send("clear");
    // Set between arrival and execution of the first call, which is the moment at which a second
    // reading of the flag would show.
    BridgeState::modules()->runtimes()->setIsRuntimeDataLoaded(true);
    EXPECT_TRUE(recorded.replies.empty());
    // Flag set on arrival: "" at once, nothing for the core, no line but the entry line.
    log.clear();
    send("set");
    EXPECT_EQ(recorded.replies, std::vector<std::string>{"set"});
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               kRt + "inside runtimeRouter with method Vitals.runtime.initialiseModule"});
    VornPlatform::MainQueue::shared().runPending();
    // "set" was sent last but is answered first, as it never enters the queue; "clear" follows
    // when the queue runs. The one core call recorded below belongs to "clear".
    EXPECT_EQ(recorded.replies, (std::vector<std::string>{"set", "clear"}));
    EXPECT_EQ(record->take(), std::vector<std::string>{"runtimes.initialiseModule {} s"});
}

// The loaded flag lives in the module table, so without a table there is nothing to read and the
// call takes the normal way through the queue to the core.
TEST_F(VitalsRoutesTest, RuntimeRouterWithoutAModuleTableNeverTakesTheShortcut) {
    build({}, false);
    const EncodableValue args = EncodableMap{{"config", EncodableMap{}}, {"syncId", "s"}};
    auto reply = call("Vitals.runtime.initialiseModule", &args);
    EXPECT_EQ(reply->kind(), ReplyKind::Value);
    EXPECT_EQ(record->take(), std::vector<std::string>{"runtimes.initialiseModule {} s"});
}

TEST_F(VitalsRoutesTest, InstalledFactoryBuildsTheVitalsRouterWithTheCoreFacades) {
    // No record asks for a facade, so nothing of the core starts.
    auto router = BridgeState::makeVitalsRouter(*configuration(Switches{.vitals = false}));
    // The factory comes from the plug-in's registration in SetUp and not from build(), so this is
    // the path an application uses. The cast shows that it makes the real router type.
    ASSERT_TRUE(std::dynamic_pointer_cast<VitalsRouter>(router));
}

}  // namespace
