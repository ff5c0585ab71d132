#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "SyncFixture.h"

using namespace std::chrono_literals;
using VornCore::ExperimentManager;
using VornTest::drainAll;
using VornTest::runMainUntil;
using VornTest::ServerFault;
using VornTest::WorkerFault;

namespace {

class FetchAnswerTest : public VornTest::SyncTest {
  protected:
    size_t deliveriesOf(const std::string& operation) const {
        const auto ops = sink->operations();
        return static_cast<size_t>(std::count(ops.begin(), ops.end(), operation));
    }
};

}  // namespace

// After a player switch the first player's fetch is answered last: that answer, and a second copy
// of the answer that was applied, must not overwrite the current player's assignments.
TEST_F(FetchAnswerTest, OnlyTheFirstAnswerToTheLatestFetchIsApplied) {
    auto facade = start("A");
    ExperimentManager& m = *facade->manager();
    server.setWorkerAssignments("A", "a:1:1,b:1:1");
    server.setWorkerAssignments("B", "a:1:0");
    sink->clear();

    server.setFault(ServerFault::SlowReply, 300ms);  // player A's answer comes after player B's
    facade->fetchUserExp("A", {}, false, 0);
    ASSERT_TRUE(waitForWorkerRequests(1));
    server.setFault(ServerFault::None);
    facade->fetchUserExp("B", {}, false, 0);
    EXPECT_EQ(m.snapshot().latestFetch, 2u);
    runMainUntil([&] { return m.snapshot().latestFetchAnswered && m.snapshot().droppedFetchReplies == 1; });
    drainAll();

    EXPECT_EQ(m.snapshot().serverSyncId, "B");
    ASSERT_EQ(m.snapshot().experimentsVariantsMap.size(), 1u);
    EXPECT_EQ(*m.snapshot().experimentsVariantsMap.find("a_1"), 0);
    EXPECT_EQ(deliveriesOf("fetch"), 1u);
    EXPECT_EQ(deliveriesOf("load"), 1u);

    // The applied answer once more, as a replayed reply: dropped, nothing told to the game.
    m.experimentsSyncRespHandler(fetchReply("B", "a:1:1"), metadata("B"), m.snapshot().latestFetch);
    runMainUntil([&] { return m.snapshot().droppedFetchReplies == 2; });
    drainAll();
    EXPECT_EQ(*m.snapshot().experimentsVariantsMap.find("a_1"), 0);
    EXPECT_EQ(deliveriesOf("fetch"), 1u);

    // A reply handed in without a fetch number is applied as it comes.
    m.experimentsSyncRespHandler(fetchReply("C", "a:1:2"), metadata("C"));
    runMainUntil([&] { return m.snapshot().serverSyncId == "C"; });
    drainAll();
    EXPECT_EQ(*m.snapshot().experimentsVariantsMap.find("a_1"), 2);
    EXPECT_EQ(m.snapshot().droppedFetchReplies, 2u);
}

// A newer definitions document waits on the "fe" answer for its reconciliation; however that
// fetch fails, the reconciliation runs with the stored assignments, so the game gets its variants.
TEST_F(FetchAnswerTest, AFailedFetchRunsTheReconciliationTheNewerDocumentWaitsOn) {
    struct Case {
        const char* name;
        WorkerFault workerFault;
        bool workerGone;  // the worker's port refuses connections
    };
    const Case cases[] = {
        {"refused", WorkerFault::Unsuccessful, false},
        {"no ts", WorkerFault::NoTimestamp, false},
        {"userExp not JSON", WorkerFault::UserExpNotJson, false},
        {"bad item", WorkerFault::BadItem, false},
        {"transport error", WorkerFault::None, true},
    };
    auto facade = start();
    VornTest::LoopbackServer gone;
    gone.stop();
    VornCore::ExperimentManagerPlugin offline;
    offline.initialiseCallbacks(sink);
    auto offlineConfig = config();
    offlineConfig["workerURL"] = gone.url("/worker");
    offline.initialiseModule(offlineConfig, "P", {});
    drainAll();

    int lu = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornCore::ExperimentManagerPlugin& f = c.workerGone ? offline : *facade;
        ExperimentManager& m = *f.manager();
        const std::string name = "e" + std::to_string(lu);
        serveDocument(lu, name + ":1:x:1:1:[0.5,0.5]");
        server.setWorkerFault(c.workerFault);
        sink->clear();
        const uint64_t fetchesBefore = m.snapshot().latestFetch;

        f.syncGameExperiments("P", true, {});
        runMainUntil([&] {
            return m.snapshot().latestFetch > fetchesBefore && m.snapshot().latestFetchAnswered &&
                   !m.snapshot().reconciliationAwaitsFetch && m.snapshot().lastGameExpUpdate == lu &&
                   f.doesExpExist(name);
        });
        drainAll();

        EXPECT_EQ(m.snapshot().lastSyncedUser, "P");
        size_t allocations = 0;
        for (const auto& counter : bridge->counters())
            if (counter.f == "allocate" && counter.p == name) ++allocations;
        EXPECT_EQ(allocations, 1u);
        // The variant map with the new experiment, then the load state (the save after the
        // previous case's push may deliver a map of its own meanwhile).
        const auto deliveries = sink->deliveries();
        auto map = std::find_if(deliveries.begin(), deliveries.end(),
                                [&](const auto& d) { return d.operation == "map" && d.d.contains(name); });
        ASSERT_NE(map, deliveries.end());
        auto load = std::find_if(map, deliveries.end(), [](const auto& d) { return d.operation == "load"; });
        ASSERT_NE(load, deliveries.end());
        EXPECT_EQ(load->d["lastGameExpUpdate"], lu);
        EXPECT_EQ(deliveriesOf("fetch"), 0u);  // no answer came: no fetch state
        ++lu;
    }
    server.setWorkerFault(WorkerFault::None);

    // A failed fetch that nothing waits on reconciles nothing.
    sink->clear();
    const uint64_t fetchesBefore = offline.manager()->snapshot().latestFetch;
    offline.fetchUserExp("P", {}, false, 0);
    runMainUntil([&] {
        return offline.manager()->snapshot().latestFetch > fetchesBefore &&
               offline.manager()->snapshot().latestFetchAnswered;
    });
    drainAll();
    EXPECT_TRUE(sink->operations().empty());
}
