// The "tracking_filter" report events: their fields, their spacing, and the host calling back into
// the filter while they go out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "FilterTestSupport.h"

using nlohmann::json;
using VornTest::FilterTest;
using Counter = VornTest::RecordingHostCallbacks::Counter;

namespace {

std::vector<std::string> fields(const Counter& c) {
    return {c.k, c.p, c.c, c.o, c.f, c.g, c.s, c.co, c.oppId};
}

// A host whose counter sink feeds each event straight back into the filter, as the Flutter
// plug-in's sink does through tracking; it can also fail on its n-th call.
struct LoopingHost : VornTest::RecordingHostCallbacks {
    VornCore::TrackingFiltration* filter = nullptr;
    std::vector<int32_t> matched;
    int failOnCall = 0;
    int calls = 0;
    void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                      const std::string& f, const std::string& g, const std::string& s, const std::string& co,
                      const std::string& oppId) override {
        RecordingHostCallbacks::trackCounter(k, p, c, o, f, g, s, co, oppId);
        if (++calls == failOnCall) throw std::runtime_error("host down");
        if (!filter) return;
        auto e = VornCore::TrackingEntry(k, p, c, o, f, g, s, co, oppId, 0, "1", 0, "", "");
        matched.push_back(filter->getMatchedTidForTrFilter(e));
        filter->updateCountry("DE");
    }
};

}  // namespace

TEST_F(FilterTest, AnAppliedConfigurationReportsEveryRuleDecision) {
    drawAlways(0.3f);
    auto filter = makeFilter();
    downloads->respond(config(1, {rule(1, 4, {}, 1, 0, 0.5), rule(2, 9, {}, 1, 1, 0.9)}));
    std::vector<std::vector<std::string>> sent;
    for (const auto& c : bridge->counters()) sent.push_back(fields(c));
    EXPECT_EQ(sent, (std::vector<std::vector<std::string>>{
                        {"tracking_filter", "1", "4", "eligible", "remove", "update", "", "0", ""},
                        {"tracking_filter", "2", "9", "not_eligible", "keep", "update", "", "0", ""},
                    }));
    EXPECT_EQ(filter->trackingFiredTS(), kNow);
    VornTest::drainAll();
    EXPECT_EQ(json::parse(*files->content(kStateFile))["trackingFiredTS"], kNow);
}

TEST_F(FilterTest, ReportsAreSpacedByOneDayAndASecondAcrossRestarts) {
    auto filter = makeFilter();
    downloads->respond(config(1, {rule(1, 1), rule(2, 1)}));
    ASSERT_EQ(bridge->counters().size(), 2u);

    struct Step {
        int64_t at;
        const char* what;  // "country" or "config"
        size_t sent;       // total counters after the step
        const char* source;
    } steps[] = {
        {kNow + 86400, "country", 2, ""},
        {kNow + 86401, "country", 4, "daily"},  // the country did not change: sent all the same
        {kNow + 86401 + 86400, "config", 4, ""},
        {kNow + 2 * 86401, "country", 6, "daily"},
    };
    int lu = 1;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at - kNow);
        setNow(s.at);
        if (std::string(s.what) == "country") {
            filter->updateCountry("DE");
        } else {
            downloads->respond(config(++lu, {rule(1, 1), rule(2, 1)}));
        }
        VornTest::drainAll();  // a save asked for while one runs is dropped
        const auto counters = bridge->counters();
        ASSERT_EQ(counters.size(), s.sent);
        if (*s.source) {
            EXPECT_EQ(counters.back().g, s.source);
        }
    }
    VornTest::drainAll();
    filter.reset();

    auto restarted = makeFilter();
    setNow(kNow + 2 * 86401 + 86400);
    restarted->updateCountry("DE");
    EXPECT_EQ(bridge->counters().size(), 6u);
    setNow(kNow + 3 * 86401);
    restarted->updateCountry("DE");
    EXPECT_EQ(bridge->counters().size(), 8u);
}

TEST_F(FilterTest, WithoutAKnownRuleNothingIsSentAndTheNextCallTriesAgain) {
    auto filter = makeFilter();
    filter->updateCountry("DE");
    VornTest::drainAll();
    EXPECT_TRUE(bridge->counters().empty());
    EXPECT_EQ(filter->trackingFiredTS(), 0);
    EXPECT_EQ(files->writeCount(), 0);
    EXPECT_EQ(filter->country(), "DE");

    downloads->respond(config(1, {rule(1, 1)}));
    EXPECT_EQ(bridge->counters().size(), 1u);
}

TEST_F(FilterTest, TheReportLoopToleratesTheHostCallingBackIntoTheFilter) {
    auto host = std::make_shared<LoopingHost>();
    bridge = host;
    startCore("vorn_staging", "g1", "7");
    auto filter = makeFilter();
    host->filter = filter.get();
    downloads->respond(config(
        1, {rule(1, 1, {{"k", "tracking_filter"}}, 3), rule(2, 1, {}, 1), rule(3, 1, {{"k", "level"}}, 9)}));

    // One event per rule, each matched (to rule 1) while the loop runs; the host's updateCountry
    // inside the loop does not start a second round.
    EXPECT_EQ(host->counters().size(), 3u);
    EXPECT_EQ(host->matched, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(filter->trackingFiredTS(), kNow);
    EXPECT_EQ(filter->country(), "DE");
    EXPECT_TRUE(host->exceptions().empty());
}

TEST_F(FilterTest, AHostFailureEndsTheRoundWithoutMovingTheReportTime) {
    auto host = std::make_shared<LoopingHost>();
    host->failOnCall = 2;
    bridge = host;
    startCore("vorn_staging", "g1", "7");
    auto filter = makeFilter();
    downloads->respond(config(1, {rule(1, 1), rule(2, 1), rule(3, 1)}));

    EXPECT_EQ(host->counters().size(), 2u);  // the third is not sent
    EXPECT_TRUE(logged("Error while fireTrackingForTidInfo : std::runtime_error: host down"));
    EXPECT_EQ(host->exceptions(), std::vector<std::string>{"std::runtime_error: host down"});
    EXPECT_EQ(filter->trackingFiredTS(), 0);
    VornTest::drainAll();
    // The configuration's own save still ran; it holds the unchanged report time.
    EXPECT_EQ(json::parse(*files->content(kStateFile))["trackingFiredTS"], 0);

    filter->updateCountry("DE");  // still due: the whole round goes out
    EXPECT_EQ(host->counters().size(), 5u);
    EXPECT_EQ(filter->trackingFiredTS(), kNow);
}
