// The engine with the sampling filter on: which events it drops, reports or keeps, the counter
// and queue of the reported ones, and their uploads to the neglected-tracking path.
#include <gtest/gtest.h>

#include "TrackingTest.h"
#include "core/vitals/track/TrFilterRandom.h"
#include "core/vitals/track/TrackingFiltration.h"

using VornTest::drainAll;
using VornTest::runMainUntil;
using VornTest::TrackingTest;

namespace {

// Rules (tids count from 1 up to the number of rules): 1 (version 2) drops "drop_report" and
// reports it, 2 drops "drop" silently, 3 keeps "keep". Every draw is 0.5, so a keep share of 0 always drops
// and 1 never does.
std::string filterConfig() {
    // Column names in the order the rule rows fill them: 2 here, 10 from the first loop and 3 from
    // the second make 15. The key "p" occurs twice, as the 7th column and again as the 15th.
    nlohmann::json schema = nlohmann::json::array({{{"k", "tid"}}, {{"k", "version"}}});
    for (const char* key : {"cl", "cn", "b", "k", "p", "c", "o", "f", "g", "s"})
        schema.push_back({{"k", key}});
    for (const char* key : {"weight", "sync", "p"}) schema.push_back({{"k", key}});
    // Fills one row by position, so its length and order must stay in step with the schema. The
    // event's k is the 6th value because tid, version, cl, cn and b come before it.
    const auto rule = [](int tid, int version, const char* k, int sync, double keepShare) {
        return nlohmann::json::array(
            {tid, version, "*", "*", "*", k, "*", "*", "*", "*", "*", "*", 1, sync, keepShare});
    };
    return nlohmann::json{
        {"lu", 1},
        {"schema", schema},
        {"config", {rule(1, 2, "drop_report", 1, 0), rule(2, 1, "drop", 0, 0), rule(3, 1, "keep", 0, 1)}}}
        .dump();
}

class FilteredTrackingTest : public TrackingTest {
  protected:
    void SetUp() override {
        TrackingTest::SetUp();
        VornCore::TrFilterRandom::setSource([] { return 0.5f; });
        // The file must be on the server before the bridge is made, because a bridge with the
        // filter on goes on to fetch it.
        server->putFile("misc_web_server/configs-testing/prod/trackingFilter/testgame/config.json",
                        filterConfig());
        makeBridge(true);
        // The tests need the rules in place before their first event. The 3 is the number of rules
        // in filterConfig and has to change with it.
        runMainUntil([&] { return engine().trFiltration()->trFilterTIdData().size() == 3; });
    }
    void TearDown() override {
        // The source is set through a static call and would otherwise outlive this test and fix
        // the draws of later ones.
        VornCore::TrFilterRandom::setSource({});
        TrackingTest::TearDown();
    }
};

}  // namespace

TEST_F(FilteredTrackingTest, EachEventIsDroppedReportedOrKeptAndReportedOnesUploadApart) {
    trackMany(1, "drop_report");
    trackMany(1, "drop");
    trackMany(1, "keep");
    trackMany(1, "unmatched");
    // Of the four events only "drop_report" lands here; "drop" appears in neither queue.
    ASSERT_EQ(engine().pendingFilteredTracking().size(), 1u);
    const auto& reported = *engine().pendingFilteredTracking()[0];
    // The rule's tid and version joined by "_": rule 1 in version 2 gives "1_2".
    EXPECT_EQ(reported.tfv(), "1_2");
    EXPECT_EQ(reported.t(), 1);
    EXPECT_EQ(engine().trFilterExclIndex(), 1);
    ASSERT_EQ(engine().pendingTracking().size(), 2u);
    EXPECT_EQ(engine().pendingTracking()[0]->k(), "keep");
    // The unmatched event is the fourth one tracked but gets number 2, after "keep" with 1:
    // dropped events use up no number of the normal counter.
    EXPECT_EQ(engine().pendingTracking()[1]->t(), 2);
    EXPECT_EQ(engine().trackingIndex(), 2);

    facade().updateCountry("DE");
    EXPECT_EQ(engine().trFiltration()->country(), "DE");

    facade().save(true);
    drainAll();
    // The tfv is the last field of the record, just before the closing "^".
    EXPECT_EQ(storedRecords("filtered_tracking"),
              (std::vector<std::string>{"rid1:drop_report:0::::::100:1700000000:::1_2^"}));
    // One sync uploads both tables, each to its own path, and the rows of both are gone once the
    // replies have been handled.
    engine().syncPendingTracking(false, true, kRefId, kQvId);
    drainAll();
    EXPECT_EQ(receivedRecords(kNeglected),
              (std::vector<std::string>{"rid1:drop_report:0::::::100:1700000000:::1_2^"}));
    EXPECT_EQ(receivedRecords(kRest).size(), 2u);
    EXPECT_EQ(server->requests(kNeglected)[0].message["c"], "track");
    EXPECT_EQ(server->requests(kNeglected)[0].signatureValid, std::optional<bool>(true));
    EXPECT_TRUE(rowIds("filtered_tracking").empty());
    EXPECT_TRUE(rowIds("tracking_data").empty());
    EXPECT_EQ(log.matching("[Vorn>vorn.tracking_filtration] => trFilterRespHandler success, action, data :  "
                           "true, sync, {")
                  .size(),
              1u);
}

TEST_F(FilteredTrackingTest, ReportedEventsHaveTheirOwnCounterAndStartNoSaveByThemselves) {
    trackMany(101, "drop_report");
    drainAll();
    // 101 reported events are already over the limit of 100, yet no save starts until a normal
    // event comes in.
    EXPECT_TRUE(log.matching("appendTrackingDataToDb  Started").empty());
    trackMany(1, "keep");  // a normal event saves once the reported queue holds more than 100
    drainAll();
    EXPECT_EQ(rowIds("filtered_tracking").size(), 101u);
    EXPECT_EQ(rowIds("tracking_data").size(), 1u);

    // Adds 9900 events to the 101 above, 10001 in all, by calling the engine directly. The 10000th
    // gets number 0 and the 10001st gets 1, so the counter starts over at 10000.
    for (int i = 101; i < 10001; ++i) engine().trackCounterInternal(entry("drop_report", std::to_string(i)));
    EXPECT_EQ(engine().trFilterExclIndex(), 1);
    EXPECT_EQ(engine().pendingFilteredTracking().back()->t(), 1);
    EXPECT_EQ(engine().pendingFilteredTracking()[engine().pendingFilteredTracking().size() - 2]->t(), 0);
    // Only the single "keep" event has moved the normal counter.
    EXPECT_EQ(engine().trackingIndex(), 1);
}

TEST_F(FilteredTrackingTest, ImmediateSendsAskTheFilterToo) {
    facade().trackEntryImmediate(event("drop_report", "now", {{"refId", kRefId}, {"cc", "1"}}));
    facade().trackEntryImmediate(event("drop", "now", {{"refId", kRefId}}));
    drainAll();
    // The reported event is posted at once, but to the neglected path and with its tfv. The build
    // 100 was filled in, as the event carried none.
    EXPECT_EQ(receivedRecords(kNeglected), (std::vector<std::string>{":drop_report:now::::::100:1:::1_2^"}));
    EXPECT_TRUE(server->requests(kRest).empty());
    EXPECT_EQ(engine().trFilterExclIndex(), 1);
    EXPECT_EQ(engine().trackingIndex(), 0);

    goOffline(true);
    // Offline the build is not repaired before the filter is asked, so these carry their own.
    facade().trackEntryImmediate(event("drop_report", "offline", {{"refId", kRefId}, {"b", "100"}}));
    // A silently dropped event is not queued offline either, so the one entry found below must be
    // the reported one.
    facade().trackEntryImmediate(event("drop", "offline", {{"refId", kRefId}, {"b", "100"}}));
    drainAll();
    ASSERT_EQ(engine().pendingFilteredTracking().size(), 1u);
    EXPECT_EQ(engine().pendingFilteredTracking()[0]->tfv(), "1_2");
    EXPECT_EQ(engine().pendingFilteredTracking()[0]->p(), "offline");
    EXPECT_TRUE(engine().pendingTracking().empty());
}

// Uses the plain fixture, so no rules are served and the draws are not fixed. The same
// "drop_report" event that the filter would take out stays in the normal queue.
TEST_F(TrackingTest, WithTheFilterOffNoConfigurationIsFetchedAndEveryEventIsKept) {
    makeBridge(false);
    trackMany(1, "drop_report");
    drainAll();
    EXPECT_EQ(engine().trFiltration(), nullptr);
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(engine().pendingTracking().size(), 1u);
}
