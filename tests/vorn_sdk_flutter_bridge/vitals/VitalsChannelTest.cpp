// The vitals routes through the channel and its codec over the core's own facades, against the
// loopback servers: tracked events reach the tracking server, a runtime sync and an experiment
// sync deliver their map events to Dart.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BridgeState.h"
#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "PluginChannel.h"
#include "SdkTest.h"
#include "VitalsRouter.h"
#include "VornConfiguration.h"
#include "VornModules.h"
#include "VornProviderIntegration.h"
#include "client/ExperimentManagerPlugin.h"
#include "client/TrackBridge.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/experiment/ExperimentRandom.h"
#include "dispatch/MainQueue.h"

using namespace VornFlutterBridge;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using VornPlatform::ReplyKind;

namespace {

// Runs the plugin, the routers and the core in one process, with one loopback server for tracking,
// configuration and the experiment worker. Tests send method calls through the channel and wait
// for the reply, for a request at the server or for an event to Dart.
class VitalsChannelTest : public VornTest::SdkTest, protected VornTest::PluginChannel {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        server.useKeyTable(keys.current());
        server.serveExperimentWorker("/worker");
        // Both bases are set before the core starts, so that its requests go to the loopback
        // server from the beginning.
        VornCore::VornSettings::setTrackingServerBase(server.baseUrl());
        VornCore::VornSettings::setConfigServerBase(server.url("/misc_web_server/"));
        PlovaCode::VornProviderIntegration::initialize();
        startCore("vorn_staging", "g1", "7");
        // A constant draw makes the choice of variants repeatable, on which the exact map in the
        // experiment test depends.
        VornCore::ExperimentRandom::setSource([] { return 0.1; });

        // The start-up's order: the module table, then the routers from the same configuration.
        auto config = std::make_shared<VornConfiguration>(
            std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(true, false),
                                           std::make_shared<ExperimentsConfigs>(true),
                                           std::make_shared<RuntimesConfigs>(true)),
            nullptr);
        BridgeState::setModules(std::make_shared<VornModules>(*config));
        registerPlugin();
        PlovaVornSdkFlutterBridgePlugin::initialise(config);
        router = BridgeState::vitalsRouterAs<VitalsRouter>();
        // A fatal failure in SetUp makes gtest skip the test body, so tests may use the router and
        // its parts without null checks.
        ASSERT_TRUE(router && router->trackRouter() && router->experimentsRouter() &&
                    router->runtimesRouter());
    }

    void TearDown() override {
        // Pending work may still use the draw or the server, so it finishes before either is taken
        // away.
        VornTest::drainAll();
        // The source is set through a static function and would otherwise last into later tests.
        VornCore::ExperimentRandom::setSource({});
        SdkTest::TearDown();
        // Stopped last, so that the base class's own teardown still finds it running.
        server.stop();
    }

    // Declared before the server and therefore destroyed after it, as the server is given this key
    // table.
    VornTest::KeyTableFixture keys;
    VornTest::LoopbackServer server;
    std::shared_ptr<VitalsRouter> router;
};

TEST_F(VitalsChannelTest, TrackedEventsReachTheTrackingServer) {
    EncodableList events;
    // The events differ only in "p", which takes the values 0, 1 and 2 and later identifies each
    // one in the uploaded text.
    for (int i = 0; i < 3; ++i) {
        events.push_back(
            EncodableMap{{"k", "level_end"}, {"p", std::to_string(i)}, {"rid", "rid1"}, {"b", "100"}});
    }
    auto tracked = call("Vitals.track.trackEntries", EncodableMap{{"trackEntries", events}, {"force", true}});
    ASSERT_EQ(tracked->kind(), ReplyKind::Value);
    EXPECT_EQ(tracked->value(), EncodableValue(int32_t{3}));
    // Lets the events reach the queue before the sync is asked to send them.
    VornTest::drainAll();

    auto synced =
        call("Vitals.track.syncTracking",
             EncodableMap{{"fromServerAck", false}, {"force", true}, {"refId", "REF1"}, {"qvId", "QV1"}});
    EXPECT_EQ(synced->kind(), ReplyKind::Nil);
    ASSERT_TRUE(server.waitForRequests(1));
    // The wait above is satisfied by a request to any path, so this one goes on until the tracking
    // path itself has been called.
    VornTest::runMainUntil([&] { return !server.requests("/tracking/rest").empty(); });

    // The upload may be split over several requests, so their texts are joined before the search.
    std::string records;
    for (const auto& r : server.requests("/tracking/rest")) {
        EXPECT_EQ(r.signatureValid, std::optional<bool>(true));
        const auto& d = r.message["d"];
        // Messages without a text under "tr" are passed over.
        if (d.is_object() && d.contains("tr") && d["tr"].is_string()) records += d["tr"].get<std::string>();
    }
    for (int i = 0; i < 3; ++i) {
        // A record holds rid, k and p in this order, separated by colons, so the first event is
        // found as "rid1:level_end:0:". The closing colon makes the whole value of "p" match, not
        // just its beginning.
        EXPECT_NE(records.find("rid1:level_end:" + std::to_string(i) + ":"), std::string::npos) << records;
    }

    // The diagnostic text comes back as the reply.
    auto last = call("Vitals.track.getLastNTrackingStr", EncodableMap{{"refId", "REF1"}});
    EXPECT_EQ(last->kind(), ReplyKind::Value);
    EXPECT_TRUE(std::holds_alternative<std::string>(last->value()));
}

TEST_F(VitalsChannelTest, ARuntimeSyncDeliversTheRuntimeMap) {
    // In "r" a semicolon separates the entries and a comma the key from its value, so this
    // document stands for volume = "7" and mode = "hard". Numbers stay text in the map sent to
    // Dart.
    server.putRuntimeDocument("staging", "testgame", R"({"lu":"300","r":"volume,7;mode,hard"})");
    auto init = call("Vitals.runtime.initialiseModule",
                     EncodableMap{{"config", EncodableMap{{"attemptSync", true}}}, {"syncId", "S1"}});
    ASSERT_EQ(init->kind(), ReplyKind::Value);
    EXPECT_EQ(init->value(), EncodableValue(""));
    // The map comes as an event after the reply. Waiting for "hard" passes over any earlier map
    // that does not yet hold this document.
    VornTest::runMainUntil([&] {
        const auto map = lastEvent("vorn.runtime.updateRuntimeMap");
        return map.is_object() && map.dump().find("hard") != std::string::npos;
    });
    const auto event = lastEvent("vorn.runtime.updateRuntimeMap");
    ASSERT_TRUE(event.contains("d")) << event.dump();
    // The event carries the map as JSON text inside JSON, so it is parsed a second time; comparing
    // parsed values also makes the key order irrelevant.
    EXPECT_EQ(nlohmann::json::parse(event["d"]["r"].get<std::string>()),
              nlohmann::json::parse(R"({"volume":"7","mode":"hard"})"));

    // A later sync asks the server again; the map is sent again on a retry.
    engine.clearEvents();
    // The events were cleared just before, so the one found below can only have come after that
    // point.
    call("Vitals.runtime.retryLoadRuntimeOnBridge", EncodableMap{});
    VornTest::drainAll();
    EXPECT_FALSE(engine.eventsNamed("vorn.runtime.updateRuntimeMap").empty());
}

TEST_F(VitalsChannelTest, AnExperimentSyncDeliversTheVariantMap) {
    server.putFile("misc_web_server/configs/staging/experiments/testgame/7/config.json",
                   R"({"lu":5,"e":"a:1:x:1:1:[0.5,0.5];b:2:x:1:1:[1.0]"})");
    const EncodableMap config{
        {"workerURL", server.url("/worker")}, {"syncInterval", int32_t{0}}, {"hardCodedExpFilePath", ""}};
    // The player's info in an order that is not sorted: the worker sees it in Dart's order.
    const EncodableMap user{{"zeta", "z"}, {"alpha", "a"}, {"mid", "m"}};
    auto init = call("Vitals.experiment.initialiseModule",
                     EncodableMap{{"config", config}, {"syncId", "P"}, {"gameUserInfoHashMap", user}});
    ASSERT_EQ(init->kind(), ReplyKind::Value);
    EXPECT_EQ(init->value(), EncodableValue(""));
    // The work begun by the initialise call ends here, before the forced sync starts its own.
    VornTest::drainAll();

    auto sync = call("Vitals.experiment.syncGameExperiments",
                     EncodableMap{{"forceSync", true}, {"syncId", "P"}, {"gameUserInfoHashMap", user}});
    EXPECT_EQ(sync->value(), EncodableValue(""));
    // An event may arrive with a map that lacks "b", so the wait is for that key and not merely
    // for an event.
    VornTest::runMainUntil([&] {
        const auto event = lastEvent("vorn.experiments.updateUserExperimentsMap");
        return event.is_object() && event.contains("d") && event["d"].contains("b");
    });
    const auto event = lastEvent("vorn.experiments.updateUserExperimentsMap");
    EXPECT_EQ(event["d"], nlohmann::json::parse(R"({"a":1,"b":0})")) << event.dump();
    // The facade keeps the variants as text, "1" and "0", while the event above carries them as
    // numbers.
    EXPECT_EQ(router->experimentsRouter()->experiments()->getExpMap(),
              (std::map<std::string, std::string>{{"a", "1"}, {"b", "0"}}));

    // Counted because the order check sits inside the loop and would pass unnoticed if no worker
    // request had been made.
    size_t workerRequests = 0;
    for (const auto& request : server.requests()) {
        if (request.path != "/worker") continue;
        ++workerRequests;
        std::vector<std::string> playerKeys;
        for (const auto& [key, value] : request.message["d"].items()) {
            (void)value;
            // Only the player's three keys are compared, so other entries in the message do not
            // matter. Sorting anywhere on the way would give alpha, mid, zeta and fail the check.
            if (key == "zeta" || key == "alpha" || key == "mid") playerKeys.push_back(key);
        }
        EXPECT_EQ(playerKeys, (std::vector<std::string>{"zeta", "alpha", "mid"})) << request.message.dump();
    }
    EXPECT_GT(workerRequests, 0u);
}

}  // namespace
