#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "SyncFixture.h"
#include "appdirs/AppDirectories.h"
#include "core/utils/TimeUtils.h"

using namespace std::chrono_literals;
using VornCore::ExperimentManager;
using VornTest::drainAll;
using VornTest::runMainUntil;
using VornTest::ServerFault;
using VornTest::WorkerFault;

namespace {

using Json = nlohmann::ordered_json;

// The operations of `ops` that are in `wanted`, in order.
std::vector<std::string> only(const std::vector<std::string>& ops,
                              std::initializer_list<const char*> wanted) {
    std::vector<std::string> out;
    for (const auto& op : ops)
        for (const char* w : wanted)
            if (op == w) out.push_back(op);
    return out;
}

class ExperimentSyncTest : public VornTest::SyncTest {};

}  // namespace

TEST_F(ExperimentSyncTest, TheFirstFetchAllocatesThePlayerAndPushesTheVariantsToTheWorker) {
    auto facade = start();
    ExperimentManager& m = *facade->manager();
    serveDocument(5, "a:1:x:1:1:[0.5,0.5];b:2:x:1:1:[1.0]");
    drawAlways(0.1);  // leaves variant 0 of a (the draw is below the fall of 0.5) and lands on 1
    sink->clear();

    facade->syncGameExperiments("P", true, {});
    awaitHandledReplies(2);  // "fe", then the "ue" the reconciliation pushed

    EXPECT_EQ(server.workerAssignments("P"), "a:1:1,b:2:0");
    EXPECT_EQ(facade->getChosenVariant("a"), 1);
    EXPECT_EQ(facade->getExpMap(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "0"}}));

    const auto requests = workerRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_TRUE(r.decrypted);
        EXPECT_EQ(r.signatureValid, true);
        EXPECT_EQ(r.message["c"], "uea");
        EXPECT_EQ(r.message["d"]["sid"], "P");
        EXPECT_EQ(r.message["d"]["cli"], "7");
    }
    EXPECT_EQ(requests[0].message["a"], "fe");
    EXPECT_FALSE(requests[0].message["d"].contains("userExp"));
    EXPECT_EQ(requests[1].message["a"], "ue");
    EXPECT_EQ(requests[1].message["d"]["userExp"], "a:1:1,b:2:0");

    // One debug event before each request, and the allocations reported.
    const auto debugEvents = countersWith("", "userExp_fetch");
    ASSERT_EQ(debugEvents.size(), 2u);
    for (const auto& e : debugEvents) {
        EXPECT_EQ(e.k, "debug");
        EXPECT_EQ(e.p, "experiment");
        EXPECT_EQ(e.co, "0");
        EXPECT_EQ(e.o + e.f + e.g + e.s + e.oppId, "");
    }
    EXPECT_EQ(countersWith("allocate", "").size(), 2u);

    // The game heard: the map (the reconciliation's save), the load state, the fetch; the map of
    // the save after the push.
    EXPECT_EQ(only(sink->operations(), {"map", "load", "fetch"}),
              (std::vector<std::string>{"map", "load", "fetch", "map"}));
    const auto deliveries = sink->deliveries();
    EXPECT_EQ(deliveries[0].d, Json::parse(R"({"a":1,"b":0})"));
    EXPECT_EQ(deliveries[1].d, Json::parse(R"({"lastUserExpUpdateAt":0,"localDataAvailable":true,
                                               "lastGameExpUpdate":5,"restoreExpOnLogin":false})"));
    for (const auto& d : deliveries) EXPECT_TRUE(d.s);

    // The push time is kept and saved.
    EXPECT_LE(std::llabs(m.snapshot().lastUserExperimentsSync - VornCore::getCurrentTimeStamp()), 2);
    const Json file = Json::parse(userFile());
    EXPECT_EQ(file["lastUserExperimentsSync"], m.snapshot().lastUserExperimentsSync);
    EXPECT_EQ(file["lastSyncedUser"], "P");
}

TEST_F(ExperimentSyncTest, ASecondDeviceOfThePlayerReceivesTheServersAssignments) {
    serveDocument(5, "a:1:x:1:1:[0.5,0.5]");
    {
        auto deviceA = start();
        drawAlways(0.1);  // device A lands on variant 1
        deviceA->syncGameExperiments("P", true, {});
        awaitHandledReplies(2);
        ASSERT_EQ(deviceA->getChosenVariant("a"), 1);
    }
    std::filesystem::remove(*VornPlatform::AppDirectories::documents() + "/flutter-" + kUserFile);
    const size_t allocationsOfA = countersWith("allocate", "").size();
    const size_t repliesOfA = linesWith("vorn.experiment_manager] => experiment response ");
    sink->clear();

    auto deviceB = start();
    ASSERT_EQ(deviceB->getExpMap().size(), 0u);
    drawAlways(0.9);  // a draw of its own would keep device B in variant 0
    deviceB->syncGameExperiments("P", true, {});
    // "fe", then the push: the first reconciliation against this server id counts as changed.
    awaitHandledReplies(repliesOfA + 2);

    EXPECT_EQ(deviceB->getChosenVariant("a"), 1);
    EXPECT_EQ(deviceB->manager()->snapshot().serverSyncId, "P");
    EXPECT_EQ(deviceB->manager()->snapshot().experimentsVariantsMap.size(), 1u);
    EXPECT_EQ(*deviceB->manager()->snapshot().experimentsVariantsMap.find("a_1"), 1);
    EXPECT_EQ(countersWith("allocate", "").size(), allocationsOfA);  // nothing was drawn
    EXPECT_EQ(server.workerAssignments("P"), "a:1:1");
    EXPECT_EQ(Json::parse(userFile())["experimentsVariantsMap"], Json::parse(R"({"a_1":1})"));
}

TEST_F(ExperimentSyncTest, APendingServerUpdateForcesTheDefinitionsFirstAndAStaleOneIsSkipped) {
    auto facade = start();
    ExperimentManager& m = *facade->manager();
    serveDocument(5, "a:1:x:1:1:[0.5,0.5]");
    facade->syncGameExperiments("P", true, {});
    awaitHandledReplies(2);
    const size_t downloads = server.requests("/" + std::string(kDocumentPath)).size();

    // Another device moved the player; the game learns of an update at time 100.
    server.setWorkerAssignments("P", "a:1:1");
    sink->clear();
    facade->fetchUserExp("P", {}, false, 100);
    EXPECT_EQ(m.snapshot().pendingUserExpUpdateTime, 100);
    awaitHandledReplies(3);
    runMainUntil([&] { return m.snapshot().pendingUserExpUpdateTime == 0; });
    drainAll();

    // The reply asked for the definitions again; the reconciliation ran on the downloaded
    // document, which is applied although its "lu" is not newer.
    EXPECT_EQ(server.requests("/" + std::string(kDocumentPath)).size(), downloads + 1);
    EXPECT_EQ(facade->getChosenVariant("a"), 1);
    EXPECT_EQ(m.snapshot().lastUserExpUpdateAt, 100);
    const auto ops = only(sink->operations(), {"map", "load", "fetch"});
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 3),
              (std::vector<std::string>{"fetch", "map", "load"}));
    // The fetch state ran before the download came back; the load state after the reconciliation.
    EXPECT_EQ(sink->deliveries()[0].d["lastUserExpUpdateAt"], 0);
    EXPECT_EQ(sink->deliveries()[2].d["lastUserExpUpdateAt"], 100);

    // The same update time again: nothing newer on the server, nothing sent.
    const size_t sent = workerRequests().size();
    facade->fetchUserExp("P", {}, false, 100);
    drainAll();
    EXPECT_EQ(workerRequests().size(), sent);
    EXPECT_TRUE(
        log.contains("[Vorn>vorn.experiment_manager] => Experiments- Fetch UserExperiments return as "
                     "userExpUpdateTime is less than lastUserExpUpdateAt : userExpUpdateTime, "
                     "lastUserExpUpdateAt: 100, 100 "));
    EXPECT_EQ(m.snapshot().pendingUserExpUpdateTime, 0);
}

TEST_F(ExperimentSyncTest, AReplyHandedOverOnAnotherThreadChangesNothingUntilTheMainQueueRuns) {
    auto facade = start();
    ExperimentManager& m = *facade->manager();
    sink->clear();

    std::thread network([&] { m.experimentsSyncRespHandler(fetchReply("S1", "a:1:2"), metadata()); });
    network.join();
    EXPECT_EQ(m.snapshot().serverSyncId, "");
    EXPECT_TRUE(m.snapshot().experimentsVariantsMap.empty());
    EXPECT_TRUE(sink->operations().empty());

    drainAll();
    EXPECT_EQ(m.snapshot().serverSyncId, "S1");
    EXPECT_EQ(*m.snapshot().experimentsVariantsMap.find("a_1"), 2);
    EXPECT_EQ(only(sink->operations(), {"load", "fetch"}), (std::vector<std::string>{"load", "fetch"}));
}

TEST_F(ExperimentSyncTest, RequestDataTakesTheGamesEntriesLastAndNothingIsSentBeforeAWorkingConfiguration) {
    // Before initialiseModule: the flags are taken, nothing is sent.
    VornCore::ExperimentManagerPlugin early;
    early.fetchUserExp("P", {}, true, 0);
    drainAll();
    EXPECT_TRUE(early.manager()->snapshot().restoreExpOnLogin);
    EXPECT_TRUE(workerRequests().empty());
    EXPECT_EQ(linesWith("Experiments- worker request fe not sent"), 1u);

    // A configuration without a worker address: still nothing.
    VornCore::ExperimentManagerPlugin noWorker;
    auto cfg = config();
    cfg["workerURL"] = "";
    noWorker.initialiseModule(cfg, "P", {});
    noWorker.fetchUserExp("P", {}, false, 0);
    drainAll();
    EXPECT_TRUE(workerRequests().empty());

    auto facade = start();
    facade->fetchUserExp("P", {{"sid", "G"}, {"cli", "9"}, {"lvl", "3"}}, false, 0);
    awaitHandledReplies(1);
    ASSERT_EQ(workerRequests().size(), 1u);
    const Json d = workerRequests()[0].message["d"];
    EXPECT_EQ(d["sid"], "G");
    EXPECT_EQ(d["cli"], "9");
    EXPECT_EQ(d["lvl"], "3");
    EXPECT_EQ(workerRequests()[0].signatureValid, true);
}

TEST_F(ExperimentSyncTest, FetchGuardsWeighTheUpdateTimeAndThePushCarriesEveryVariant) {
    writeUserFile(R"({"arr":[
        {"expName":"a","version":"1","chosenVariant":"2","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]},
        {"expName":"b","version":"-1","chosenVariant":"x","gaDim":0,"androidSwitch":0,"iosSwitch":0,"variant":[]}],
      "lastSyncedUser":"P","lastGameExpUpdate":0,"lastUserExpUpdateAt":100,"lastUserExperimentsSync":0,
      "experimentsVariantsMap":{}})");
    auto facade = start();
    ExperimentManager& m = *facade->manager();
    struct Fetch {
        const char* name;
        const char* syncId;
        bool reload;
        int32_t updateTime;
        size_t sentAfter;
        int32_t pendingAfter;
    };
    const Fetch fetches[] = {
        {"not newer than the applied 100", "P", false, 100, 0, 0},
        {"newer: pending and sent", "P", false, 101, 1, 101},
        {"older than the pending time: the test is skipped, sent", "P", false, 90, 2, 101},
        {"no syncId: the restore flag is taken, nothing sent", "", true, 0, 2, 101},
    };
    for (const Fetch& f : fetches) {
        SCOPED_TRACE(f.name);
        facade->fetchUserExp(f.syncId, {}, f.reload, f.updateTime);
        EXPECT_EQ(m.snapshot().pendingUserExpUpdateTime, f.pendingAfter);
        ASSERT_TRUE(waitForWorkerRequests(f.sentAfter));
        EXPECT_EQ(workerRequests().size(), f.sentAfter);
    }
    EXPECT_TRUE(m.snapshot().restoreExpOnLogin);
    EXPECT_EQ(linesWith("lastUserExpUpdateAt: 100, 100 "), 1u);
    EXPECT_EQ(
        linesWith("Experiments- Fetch UserExperiments return as init not done or syncId is not valid: true"),
        1u);

    // The push: each record's chosen variant as read for the game (the pinned b reads 0).
    m.updateUserExpObject("", {});
    m.updateUserExpObject("P", {});
    ASSERT_TRUE(waitForWorkerRequests(3));
    const auto push = workerRequests().at(2);
    EXPECT_EQ(push.message["a"], "ue");
    EXPECT_EQ(push.message["d"]["userExp"], "a:1:2,b:-1:0");
    drainAll();
}

// Each bad reply leaves the state as it was (but for what a half-read reply had already taken),
// tells the game nothing, and reports to the host what the handler caught.
TEST_F(ExperimentSyncTest, BadRepliesChangeNothingTellTheGameNothingAndReportWhatWasCaught) {
    struct Case {
        const char* name;
        WorkerFault workerFault;
        ServerFault serverFault;
        const char* waitFor;  // the line the handling of the reply writes
        size_t reports;
        const char* serverSyncIdAfter;
        size_t assignmentsAfter;
    };
    const Case cases[] = {
        {"s false", WorkerFault::Unsuccessful, ServerFault::None,
         "experimentsSyncRespHandler success, action, data :  false, fe", 0, "", 0},
        {"no ts", WorkerFault::NoTimestamp, ServerFault::None, "Error in experimentsSyncRespHandler : ", 1,
         "", 0},
        {"userExp not JSON", WorkerFault::UserExpNotJson, ServerFault::None,
         "Error while reading userExp map from JSON in respHandler: ", 1, "", 0},
        {"transport error", WorkerFault::None, ServerFault::DropConnection, "Request unsuccessful ", 0, "",
         0},
        // Last: the assignments read before the bad item stay.
        {"bad item", WorkerFault::BadItem, ServerFault::None, "Error in experimentsSyncRespHandler : ", 1,
         "P", 1},
    };
    auto facade = start();
    ExperimentManager& m = *facade->manager();
    server.setWorkerAssignments("P", "a:1:2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink->clear();
        const size_t reportsBefore = bridge->exceptions().size();
        const size_t linesBefore = linesWith(c.waitFor);
        server.setWorkerFault(c.workerFault);
        server.setFault(c.serverFault);
        facade->fetchUserExp("P", {}, false, 0);
        drainAll();
        EXPECT_GT(linesWith(c.waitFor), linesBefore);
        EXPECT_EQ(bridge->exceptions().size() - reportsBefore, c.reports);
        EXPECT_EQ(m.snapshot().serverSyncId, c.serverSyncIdAfter);
        EXPECT_EQ(m.snapshot().experimentsVariantsMap.size(), c.assignmentsAfter);
        EXPECT_TRUE(sink->operations().empty());
        EXPECT_EQ(m.snapshot().lastUserExperimentsSync, 0);
    }
    EXPECT_NE(log.matching("Error in experimentsSyncRespHandler : std::invalid_argument: the variant of the "
                           "assignment \"broken:1:x\" is not a decimal integer"),
              std::vector<std::string>{});

    // A push whose reply says s false still records the push time and saves it.
    server.setWorkerFault(WorkerFault::Unsuccessful);
    server.setFault(ServerFault::None);
    const size_t replies = linesWith("vorn.experiment_manager] => experiment response ");
    m.updateUserExpObject("P", {});
    awaitHandledReplies(replies + 1);
    EXPECT_NE(m.snapshot().lastUserExperimentsSync, 0);
    EXPECT_EQ(Json::parse(userFile())["lastUserExperimentsSync"], m.snapshot().lastUserExperimentsSync);
}
