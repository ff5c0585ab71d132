// The engine on the main thread: numbering, the save and sync throttles, the stored counters,
// the text sanitizers and the last-events text.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "ScopedControls.h"
#include "TrackingTest.h"
#include "core/vitals/track/TrackingEntry.h"
#include "log/SystemLog.h"

using VornCore::Track;
using VornCore::TrackingEntry;
using VornTest::drainAll;
using VornTest::runMainUntil;
using VornTest::TrackingTest;

namespace {

std::string trackLine(const std::string& message) {
    return "[Vorn>vorn.track] => " + message;
}

}  // namespace

TEST_F(TrackingTest, NumbersNormalEventsFromOneAndWrapsAfter9999) {
    makeBridge();
    std::vector<std::shared_ptr<TrackingEntry>> entries;
    for (int i = 0; i < 10001; ++i) {
        entries.push_back(entry("n", std::to_string(i)));
        engine().trackCounterInternal(entries.back());
    }
    EXPECT_EQ(entries[0]->t(), 1);
    EXPECT_EQ(entries[1]->t(), 2);
    EXPECT_EQ(entries[9998]->t(), 9999);
    EXPECT_EQ(entries[9999]->t(), 0);
    EXPECT_EQ(entries[10000]->t(), 1);
    EXPECT_EQ(engine().trackingIndex(), 1);
    EXPECT_EQ(engine().trFilterExclIndex(), 0);
}

TEST_F(TrackingTest, TheHundredAndFirstQueuedEventSavesAndABurstWaitsForTheSaveSpacing) {
    makeBridge();
    trackMany(100, "a");
    drainAll();
    EXPECT_EQ(engine().pendingTracking().size(), 100u);
    EXPECT_TRUE(log.matching("appendTrackingDataToDb  Started").empty());

    // The 101st saves; until that save's stored entries leave the queue, every further event asks
    // for a save again, and those are skipped until 16 s have passed.
    trackMany(1, "b");
    EXPECT_EQ(engine().lastSaveTime(), kNow);
    trackMany(50, "c");
    advance(15);
    trackMany(1, "d");
    EXPECT_EQ(engine().lastSaveTime(), kNow);
    advance(1);
    trackMany(1, "e");
    EXPECT_EQ(engine().lastSaveTime(), kNow + 16);
    drainAll();
    // The two saves overlapped: every entry was stored once and left the queue once.
    EXPECT_TRUE(engine().pendingTracking().empty());
    const auto stored = storedRecords();
    EXPECT_EQ(stored.size(), 153u);
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), 153u);
}

// Within the save spacing, a queue of one transaction's worth is saved at once; while that save
// is in flight, later events wait for its cut and are saved right after it.
TEST_F(TrackingTest, ABacklogIsSavedWithinTheSpacingAndTheRestRightAfterItsCut) {
    makeBridge();
    trackMany(101, "first");  // the 101st saves; the spacing holds from here
    drainAll();
    ASSERT_TRUE(engine().pendingTracking().empty());
    log.clear();
    const int backlog = static_cast<int>(VornCore::TrackingRepository::BATCH_SIZE);
    trackMany(backlog - 1, "a");
    EXPECT_TRUE(log.matching("appendTrackingDataToDb  Started").empty());
    trackMany(1, "b");
    const auto started = log.matching("appendTrackingDataToDb  Started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0].find("data.size => " + std::to_string(backlog)), std::string::npos) << started[0];
    trackMany(40, "c");  // asked for while the save is in flight: no second save yet
    EXPECT_EQ(log.matching("appendTrackingDataToDb  Started").size(), 1u);
    runMainUntil([&] { return engine().pendingTracking().empty(); });
    drainAll();
    EXPECT_EQ(log.matching("appendTrackingDataToDb  Started").size(), 2u);
    EXPECT_EQ(storedRecords().size(), static_cast<size_t>(101 + backlog + 40));
}

TEST_F(TrackingTest, SaveSpacingAndForcedSaves) {
    makeBridge();
    struct Case {
        int64_t secondsLater;
        bool forced;
        bool runs;
    } cases[] = {
        {15, false, false},    // exactly 15 s later: skipped
        {16, false, true},     // 16 s later: runs
        {0, true, true},       // forced: always runs
        {-3600, false, true},  // the clock was set back: the last save is no reason to wait
    };
    int64_t base = kNow;
    for (const auto& c : cases) {
        base += 100000;
        setNow(base);
        engine().save(true);
        ASSERT_EQ(engine().lastSaveTime(), base);
        advance(c.secondsLater);
        engine().save(c.forced);
        EXPECT_EQ(engine().lastSaveTime(), c.runs ? base + c.secondsLater : base)
            << c.secondsLater << " s, forced " << c.forced;
    }
    drainAll();
    // A forced save with both queues empty still writes the counters.
    EXPECT_EQ(rowIds("tracking_meta"), (std::vector<int64_t>{1}));
}

TEST_F(TrackingTest, RefusedSyncsAreCountedAndForceOverridesBeingOffline) {
    makeBridge();
    auto uploads = [&] { return log.matching(trackLine("processing Tracking refId ")).size(); };

    engine().syncPendingTracking(false, false, "", kQvId);  // online, no refId
    goOffline(true);
    engine().syncPendingTracking(false, false, "", kQvId);
    engine().syncPendingTracking(false, false, kRefId, kQvId);  // refId, but offline
    drainAll();
    EXPECT_EQ(engine().syncSkipCount(), 3);
    EXPECT_EQ(uploads(), 0u);
    EXPECT_EQ(log.matching(" :Not syncing due to values refId isOnline :  false").size(), 1u);
    EXPECT_EQ(log.matching(" :Not syncing due to values refId isOnline : REF1 false").size(), 1u);

    // force proceeds without a refId and offline; the fresh engine's state is stale.
    engine().syncPendingTracking(false, true, "", kQvId);
    drainAll();
    EXPECT_EQ(engine().syncSkipCount(), 0);
    EXPECT_EQ(uploads(), 1u);
    EXPECT_EQ(engine().lastProcessTrackingTime(), kNow);
    EXPECT_TRUE(log.contains(trackLine("syncPendingTracking : ")));

    // A fresh engine's first proceeding call syncs: everything is stale and no upload started.
    goOffline(false);
    auto second = Track::create(false);
    second->syncPendingTracking(false, false, kRefId, kQvId);
    drainAll();
    EXPECT_EQ(second->syncSkipCount(), 0);
    EXPECT_EQ(uploads(), 2u);
}

TEST_F(TrackingTest, SyncSpacingAfterAnAcknowledgement) {
    std::atomic<int64_t> serverLastSync{kNow};
    acknowledgeWithLastSync(serverLastSync);
    makeBridge();
    auto uploads = [&] { return log.matching(trackLine("processing Tracking refId ")).size(); };
    trackMany(1);
    facade().save(true);
    drainAll();
    engine().syncPendingTracking(false, true, kRefId, kQvId);
    drainAll();
    ASSERT_EQ(engine().localLastSync(), kNow);
    ASSERT_EQ(engine().lastSync(), kNow);
    ASSERT_EQ(uploads(), 1u);

    // Fresh state (acknowledged and uploaded 5 s ago): skip, skip, sync.
    advance(5);
    const int expectedCounts[] = {1, 2, 0};
    for (int expected : expectedCounts) {
        engine().syncPendingTracking(false, false, kRefId, kQvId);
        EXPECT_EQ(engine().syncSkipCount(), expected);
    }
    drainAll();
    EXPECT_EQ(uploads(), 2u);

    // Following an acknowledgement syncs at once.
    engine().syncPendingTracking(true, false, kRefId, kQvId);
    drainAll();
    EXPECT_EQ(uploads(), 3u);
    EXPECT_EQ(engine().syncSkipCount(), 0);

    // Stale, and the last upload started more than 20 s ago: at once. 10 s after that upload: not.
    advance(21);
    engine().syncPendingTracking(false, false, kRefId, kQvId);
    drainAll();
    EXPECT_EQ(uploads(), 4u);
    advance(10);
    engine().syncPendingTracking(false, false, kRefId, kQvId);
    drainAll();
    EXPECT_EQ(uploads(), 4u);
    EXPECT_EQ(engine().syncSkipCount(), 1);
}

TEST_F(TrackingTest, ALocalSyncTimeLaterThanNowCountsAsStale) {
    std::atomic<int64_t> serverLastSync{kNow + 100};
    acknowledgeWithLastSync(serverLastSync);
    makeBridge();
    auto uploads = [&] { return log.matching(trackLine("processing Tracking refId ")).size(); };
    trackMany(1);
    facade().save(true);
    drainAll();
    engine().syncPendingTracking(false, true, kRefId, kQvId);  // upload starts at kNow
    ASSERT_TRUE(server->waitForRequests(1));
    setNow(kNow + 100);  // the acknowledgement is applied 100 s later
    drainAll();
    ASSERT_EQ(engine().localLastSync(), kNow + 100);

    // The clock is set back to kNow + 50: both sync times lie ahead, only the local one is stale.
    setNow(kNow + 50);
    engine().syncPendingTracking(false, false, kRefId, kQvId);
    drainAll();
    EXPECT_EQ(uploads(), 2u);
    EXPECT_EQ(engine().syncSkipCount(), 0);
}

TEST_F(TrackingTest, StoredCountersAndOriginSurviveARestart) {
    makeBridge();
    trackMany(5);
    facade().save(true);
    drainAll();
    EXPECT_EQ(engine().origin(), 0);  // a new install gets its origin at its second start

    auto second = Track::create(false);
    drainAll();
    EXPECT_EQ(Track::instance().get(), &engine());  // the first engine keeps the uploads
    EXPECT_EQ(second->trackingIndex(), 5);
    EXPECT_GE(second->origin(), 1);
    EXPECT_LE(second->origin(), 100000);
    EXPECT_EQ(log.matching(" : Creating new origin: " + std::to_string(second->origin())).size(), 1u);

    second->save(true);
    drainAll();
    auto third = Track::create(false);
    drainAll();
    EXPECT_EQ(third->origin(), second->origin());
    auto next = entry("after", "restart");
    third->trackCounterInternal(next);
    EXPECT_EQ(next->t(), 6);
}

TEST_F(TrackingTest, SanitizersKeepTheRecordSeparators) {
    struct Case {
        std::string in, fields, data;
    } cases[] = {
        {"a:b\nc", "a-bc", "a:b-c"},
        {"a b,c-d:e^", "a b,c-d-e^", "a-b-c-d:e^"},
        {"x\r\ny^z", "x\ry^z", "x--y^z"},
        {"_@#.~/", "_@#.~/", "_@#.~-"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80!", "caf\xC3\xA9 \xF0\x9F\x98\x80!",
         "caf----"},                     // one "-" per character
        {"\xFF\xC3", "\xFF\xC3", "--"},  // stray bytes
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Track::sanitizeTrackingFields(c.in), c.fields) << c.in;
        EXPECT_EQ(Track::sanitizeTrackingData(c.in), c.data) << c.in;
    }
}

TEST_F(TrackingTest, LastEventsTextRendersQueuedThenStoredNewestFirst) {
    makeBridge();
    for (int i = 0; i < 101; ++i) engine().trackCounterInternal(entry("stored", std::to_string(i), ""));
    drainAll();
    ASSERT_EQ(rowIds().size(), 101u);
    // Fewer than a backlog, so that no save runs while the text is read.
    std::vector<std::shared_ptr<TrackingEntry>> queued;
    for (int i = 0; i < 140; ++i) {
        queued.push_back(entry("queued", std::to_string(i), i == 0 ? "" : "q"));
        engine().trackCounterInternal(queued.back());
    }

    std::string expected;
    for (const auto& e : queued)
        expected += e->getCompressedEntryWithRefId(e->rid().empty() ? "RX" : e->rid());
    // 360 remaining, of which one read takes at most 100.
    for (int i = 100; i > 0; --i)
        expected += entry("stored", std::to_string(i), "")->getCompressedEntryWithRefId("RX");
    EXPECT_EQ(engine().getLastNTrackingStr("RX"), Track::sanitizeTrackingData(expected));
    EXPECT_EQ(log.matching("getLastXTracking count : 100 : table type : TRACKING_DATA").size(), 1u);

    // With 600 queued only the first 500 are rendered and nothing is read.
    for (int i = 140; i < 600; ++i) engine().trackCounterInternal(entry("queued", std::to_string(i), "q"));
    const std::string text = facade().getLastNTrackingStr("RX");
    EXPECT_EQ(std::count(text.begin(), text.end(), '^'), 500);
    EXPECT_EQ(log.matching("getLastXTracking count : ").size(), 2u);  // the two lines of the first read
}

// A backlog's save has committed its rows, but its cut has not yet taken the entries from the
// queue (the main loop has not turned): each event is in the text once.
TEST_F(TrackingTest, LastEventsTextShowsAnEventOnceWhileItsSaveAwaitsItsCut) {
    makeBridge();
    for (int i = 0; i < 101; ++i) engine().trackCounterInternal(entry("stored", std::to_string(i), ""));
    drainAll();
    const int backlog = static_cast<int>(VornCore::TrackingRepository::BATCH_SIZE);
    for (int i = 0; i < backlog; ++i) engine().trackCounterInternal(entry("queued", std::to_string(i), "q"));
    ASSERT_TRUE(engine().trackingRepository()->isSaving(VornCore::TableType::TRACKING_DATA));
    const std::string text = engine().getLastNTrackingStr("RX");  // reads after the save's commit
    for (int i = 0; i < backlog; ++i) {
        const std::string record = ":queued:" + std::to_string(i) + ":";
        size_t count = 0;
        for (size_t at = text.find(record); at != std::string::npos; at = text.find(record, at + 1)) ++count;
        ASSERT_EQ(count, 1u) << record;
    }
    EXPECT_EQ(rowIds().size(), static_cast<size_t>(101 + backlog));
}

TEST_F(TrackingTest, LastEventsTextWithTheFilterOnReadsBothTables) {
    makeBridge(true);
    drainAll();
    for (int i = 0; i < 10; ++i) engine().trackCounterInternal(entry("queued", std::to_string(i)));
    facade().save(true);
    for (int i = 10; i < 20; ++i) engine().trackCounterInternal(entry("queued", std::to_string(i)));
    drainAll();
    const std::string text = engine().getLastNTrackingStr(kRefId);
    EXPECT_EQ(std::count(text.begin(), text.end(), '^'), 20);
    // 490 remaining halve to 245, each table read with at most 100.
    EXPECT_EQ(log.matching("getLastXTracking count : 100 : table type : TR_FILTER").size(), 1u);
    EXPECT_EQ(log.matching("getLastXTracking count : 100 : table type : TRACKING_DATA").size(), 1u);
}

TEST_F(TrackingTest, ABurstFarBeyondTheQueueCapIsStoredWhole) {
    makeBridge();
    constexpr int kBurst = 45000;  // more than twice the cap of a queue whose saves keep failing
    trackMany(kBurst, "burst");
    facade().save(true);
    runMainUntil([&] { return engine().pendingTracking().empty(); });
    drainAll();
    const auto stored = storedRecords();
    EXPECT_EQ(stored.size(), static_cast<size_t>(kBurst));
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), static_cast<size_t>(kBurst));
    EXPECT_TRUE(log.matching("Dropped").empty());
    // Each entry was inserted once: the ids run without a gap.
    const auto ids = rowIds();
    EXPECT_EQ(ids.back() - ids.front() + 1, static_cast<int64_t>(kBurst));
}

TEST_F(TrackingTest, AnEngineMemberCalledOffTheMainThreadStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VornTest::ScopedThreadRuleMode abortMode(VornCore::ThreadRuleMode::Abort);
    makeBridge();
    engine().save(true);  // the test's thread is the main thread
    EXPECT_DEATH(
        {
            VornPlatform::SystemLog::setSink(nullptr);  // the broken rule's line goes to stderr
            std::thread other([&] { engine().save(true); });
            other.join();
        },
        "threading rule broken: .*Track::save.* must run on the main thread");
}
