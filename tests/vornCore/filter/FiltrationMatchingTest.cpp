// Matching events to sampling rules: every condition key, the build conditions, weights and ties,
// and the failures that make matching answer "no rule".
#include <gtest/gtest.h>

#include "FilterTestSupport.h"

using nlohmann::json;
using VornTest::FilterTest;

namespace {

using Fields = std::map<std::string, std::string>;

}  // namespace

// Each condition key yields a set of tids for the event's value, and a rule matches when its tid
// is in all of them. Rule 1 needs "level", one of two "p" values and a build above 1200; rule 2
// needs just "shop", so other fields such as "co" do not matter to it.
TEST_F(FilterTest, MatchesOnlyWhenEveryConditionKeyAcceptsTheEvent) {
    auto filter = makeFilter();
    downloads->respond(
        config(1, {rule(1, 3, {{"cl", "0"}, {"b", "gt:1200"}, {"k", "level"}, {"p", "start,end"}}),
                   rule(2, 1, {{"k", "shop"}})}));
    // Matching answers 0 for any map without exactly these ten keys, so this must hold before the
    // cases mean anything.
    ASSERT_EQ(filter->trFilterConfigMap().size(), 10u);

    struct Case {
        Fields fields;
        int32_t tid;
    } cases[] = {
        {{{"k", "level"}, {"p", "start"}, {"b", "1300"}}, 1},
        {{{"k", "level"}, {"p", "end"}, {"b", "1201"}}, 1},
        {{{"k", "level"}, {"p", "start"}, {"b", "1200"}}, 0},  // "gt:" is strict
        {{{"k", "level"}, {"p", "middle"}, {"b", "1300"}}, 0},
        {{{"k", "Level"}, {"p", "start"}, {"b", "1300"}}, 0},  // values compare case-sensitively
        {{{"k", "shop"}, {"b", "5"}, {"co", "any"}}, 2},
        {{{"k", "other"}, {"b", "5"}}, 0},
    };
    for (const auto& c : cases) {
        auto e = event(c.fields);
        EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), c.tid) << json(c.fields).dump();
    }
    // Finding no rule is an ordinary answer and is not reported as a failure.
    EXPECT_TRUE(bridge->exceptions().empty());
}

// A weight of 0 can still win, but a negative one cannot: {-1, 0} gives tid 2, and {-1, -1} gives
// 0, meaning no rule. In {2, 9, 9} tids 2 and 3 tie at 9, and the lower one is taken.
TEST_F(FilterTest, TheHighestWeightWinsAndTiesGoToTheLowerTid) {
    struct Case {
        std::vector<int> weights;  // of tids 1, 2, ... (all rules accept every event)
        int32_t tid;
    } cases[] = {
        {{5, 3}, 1},   {{3, 5}, 2}, {{4, 4}, 1}, {{0, 0}, 1},    {{-1, 0}, 2},
        {{-1, -1}, 0}, {{0}, 1},    {{-7}, 0},   {{2, 9, 9}, 2},
    };
    for (const auto& c : cases) {
        // Each case sends lu 1 again, which a filter restored from the previous case's state would
        // ignore as not newer.
        freshInstall();
        auto filter = makeFilter();
        std::vector<json> rows;
        // Tids start at 1 because 0 stands for no rule.
        for (size_t i = 0; i < c.weights.size(); ++i)
            rows.push_back(rule(static_cast<int>(i) + 1, 1, {}, c.weights[i]));
        downloads->respond(config(1, rows));
        auto e = event({{"k", "any"}, {"b", "12"}});
        EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), c.tid) << json(c.weights).dump();
    }
}

// A condition is an operator in lower case with a number, compared with the event's build as
// integers, so "+100" equals 100. Comma-separated parts are alternatives: "gt:120,lt:50" takes 130
// and 7 but not 100. A bare number has no operator and accepts nothing.
TEST_F(FilterTest, BuildConditionsCompareTheEventBuild) {
    struct Case {
        json cell;
        std::string build;
        bool accepts;
    } cases[] = {
        {"gt:100", "100", false},
        {"gt:99", "100", true},
        {"lt:101", "100", true},
        {"lt:100", "100", false},
        {"eq:100", "100", true},
        {"eq:+100", "100", true},
        {"100", "100", false},
        {100, "100", false},
        {"GT:1", "100", false},
        {"*", "-3", true},
        {"lt:0", "-3", true},
        {"gt:120,lt:50", "100", false},
        {"gt:120,lt:50", "130", true},
        {"gt:120,lt:50", "7", true},
        {"*", "+8", true},
    };
    for (const auto& c : cases) {
        freshInstall();
        auto filter = makeFilter();
        downloads->respond(config(1, {rule(1, 1, {{"b", c.cell}})}));
        auto e = event({{"k", "x"}, {"b", c.build}});
        EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), c.accepts ? 1 : 0)
            << c.cell.dump() << " / " << c.build;
    }
}

TEST_F(FilterTest, ABuildThatIsNoIntegerYieldsNoRuleAndIsReportedEveryTime) {
    auto filter = makeFilter();
    downloads->respond(config(1, {rule(1, 1)}));
    // The empty build comes twice to show that a failure is not remembered: both lookups fail and
    // are reported. The last value is all digits but too large for a 32-bit integer.
    for (const char* build : {"", "12a", "", "99999999999"}) {
        auto e = event({{"k", "x"}, {"b", build}});
        EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 0) << build;
    }
    EXPECT_EQ(loggedStartingWith("Checking getTIDForTracking error: ").size(), 4u);
    EXPECT_EQ(bridge->exceptions().size(), 4u);
    // A failed build leaves no cache entry, which is why the repeated text is parsed and reported
    // again.
    EXPECT_EQ(filter->buildTidCacheSize(), 0u);
    auto numeric = event({{"k", "x"}, {"b", "5"}});
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*numeric), 1);
}

TEST_F(FilterTest, AMalformedBuildConditionIsReportedOncePerBuildTextAndKeepsWhatWasRead) {
    // Rule 1 has the higher weight, so an answer of 2 shows that its unreadable condition kept it
    // out of the set.
    auto filter = makeFilter();
    // Conditions are read in text order: "*" before "gt:abc", so rule 2 is already in the set.
    downloads->respond(config(1, {rule(1, 1, {{"b", "gt:abc"}}, 9), rule(2, 1, {{"b", "*"}}, 1)}));
    for (const char* build : {"100", "100", "200"}) {
        auto e = event({{"k", "x"}, {"b", build}});
        EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 2) << build;
    }
    // Three lookups give two reports, because the second "100" is answered from the cache. Unlike
    // a build that is no integer, a malformed condition still leaves a cached set per build text.
    EXPECT_EQ(loggedStartingWith("Error while creating buildConfigUpdate ").size(), 2u);
    EXPECT_EQ(bridge->exceptions().size(), 2u);
    EXPECT_EQ(filter->buildTidCacheSize(), 2u);
}

// "cn" and "cl" are looked up with values the filter holds itself. Rule 2 asks for client "1",
// which this filter does not have, so it never matches here although its weight is above that of
// rule 3.
TEST_F(FilterTest, CountryAndClientConditionsUseTheFilterOwnValues) {
    auto filter = makeFilter();
    downloads->respond(
        config(1, {rule(1, 1, {{"cn", "DE,AT"}}), rule(2, 1, {{"cl", "1"}}), rule(3, 1, {{"cn", ""}}, 0)}));
    auto e = event({{"k", "x"}, {"b", "1"}, {"cn", "DE"}});
    // Before any country is known only the rule that accepts the empty country (or "*") matches;
    // the event's own fields never stand in for "cn" or "cl".
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 3);
    filter->updateCountry("AT");
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 1);
    // "FR" is named by no rule, so "cn" falls back to the "*" set, which holds rule 2 alone, and
    // the client condition rules that one out.
    filter->updateCountry("FR");
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 0);
}

TEST_F(FilterTest, AConditionMapWithoutTenKeysMatchesNothing) {
    auto filter = makeFilter();
    auto e = event({{"k", "x"}, {"b", "1"}});
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 0);  // fresh install: empty map

    std::vector<std::string> keys = kKeys;
    // The duplicate replaces the last key name, so its column is merged into "k" and one key goes
    // missing. The rule accepts every event, yet nothing matches, since the number of keys is
    // checked and not the conditions alone.
    keys[9] = "k";  // two columns share a key: nine keys
    downloads->respond(config(1, {rule(1, 1)}, keys));
    EXPECT_EQ(filter->trFilterConfigMap().size(), 9u);
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 0);
    EXPECT_TRUE(bridge->exceptions().empty());
}

TEST_F(FilterTest, ACandidateOutsideTheCounterTableYieldsNoRuleAndIsReported) {
    // A restored state whose condition map names tid 5 while the configuration had 2 rows.
    json map = json::object();
    // Both tids accept every value of every key, so tid 5 is sure to reach the counting step.
    for (const auto& key : kKeys) map[key] = {{"*", {1, 5}}};
    // The state must be in the store before the filter is built, because it is restored during
    // construction. The condition map is stored as JSON text inside the JSON, hence the inner
    // dump.
    files->put(kStateFile, json{{"lastTrFilterSyncTime", 3},
                                {"configSize", 2},
                                {"country", ""},
                                {"tfConfigMap", map.dump()},
                                {"trackingFiredTS", 0}}
                               .dump());
    auto filter = makeFilter();
    auto e = event({{"k", "x"}, {"b", "1"}});
    // Tid 1 alone would have matched, but one candidate out of range ends the whole lookup with 0,
    // and the exception is caught and reported rather than passed to the caller.
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 0);
    EXPECT_EQ(loggedStartingWith("Checking getTIDForTracking error: std::out_of_range").size(), 1u);
    EXPECT_EQ(bridge->exceptions().size(), 1u);
}

// With a draw of 0, rule 1 (keep share 0.5) drops and rule 2 (keep share 1) does not. A tid
// without a decision answers false, false and -1, so callers can pass on the 0 of a failed match
// without checking it first.
TEST_F(FilterTest, LookupsAnswerForKnownTidsAndNeutrallyForUnknownOnesAndTidZero) {
    drawAlways(0.0f);
    auto filter = makeFilter();
    downloads->respond(
        config(1, {rule(1, 4, {}, 1, 1, 0.5), rule(2, 6, {}, 1, 0, 1), rule(0, 9, {}, 50, 1, 0)}));
    struct Case {
        int32_t tid;
        bool filtered, reported;
        int32_t version;
    } cases[] = {{1, true, true, 4},
                 {2, false, false, 6},
                 {0, false, false, -1},
                 {3, false, false, -1},
                 {-1, false, false, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(filter->getTidToBeFiltered(c.tid), c.filtered) << c.tid;
        EXPECT_EQ(filter->getFilteredTrackingToBeSyncFlag(c.tid), c.reported) << c.tid;
        EXPECT_EQ(filter->getTidVersion(c.tid), c.version) << c.tid;
    }
    // The tid-0 row was not applied: it has no decision, and an event only it would take stays
    // unmatched (rule 1 still matches with the higher tid-0 weight out of the way).
    EXPECT_EQ(filter->trFilterTIdData().count(0), 0u);
    EXPECT_TRUE(logged("createTFExperimentMap config skipped as tId 0 stands for no rule"));
    auto e = event({{"k", "x"}, {"b", "1"}});
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 1);
}

// A new download replaces the condition map as a whole but leaves earlier decisions in place. Rule
// 1 accepted every event under lu 1 and is gone from the map under lu 2, while its drop decision
// and version can still be looked up.
TEST_F(FilterTest, ARuleDroppedFromTheConfigurationKeepsAnsweringButNeverMatches) {
    drawAlways(0.0f);
    auto filter = makeFilter();
    downloads->respond(config(1, {rule(1, 1), rule(2, 1, {{"k", "y"}})}));
    downloads->respond(config(2, {rule(2, 1, {{"k", "y"}})}));
    auto e = event({{"k", "x"}, {"b", "1"}});
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 0);
    EXPECT_TRUE(filter->getTidToBeFiltered(1));
    EXPECT_EQ(filter->getTidVersion(1), 1);
}

// The cache holds the set of accepted tids per build text. If the entry for "100" made under
// "gt:50" outlived the new map, build 100 would go on matching rule 1 although the condition is
// now "lt:50".
TEST_F(FilterTest, ANewConditionMapClearsTheBuildCache) {
    auto filter = makeFilter();
    downloads->respond(config(1, {rule(1, 1, {{"b", "gt:50"}})}));
    auto e = event({{"k", "x"}, {"b", "100"}});
    ASSERT_EQ(filter->getMatchedTidForTrFilter(*e), 1);
    ASSERT_EQ(filter->buildTidCacheSize(), 1u);

    downloads->respond(config(2, {rule(1, 2, {{"b", "lt:50"}})}));
    EXPECT_EQ(filter->buildTidCacheSize(), 0u);
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 0);
}

TEST_F(FilterTest, BeforeConstructionEndsMatchingYieldsNoRuleAndUpdateCountryDoesNothing) {
    // A downloader that answers inside fetchFile applies the configuration while the filter is
    // still being built; the report events go out, and the host's calls back find it not ready.
    struct Probe : VornTest::RecordingHostCallbacks {
        VornCore::TrackingFiltration* filter = nullptr;
        std::vector<int32_t> matched;
        void trackCounter(const std::string& k, const std::string& p, const std::string& c,
                          const std::string& o, const std::string& f, const std::string& g,
                          const std::string& s, const std::string& co, const std::string& oppId) override {
            // The base class records the event, which the counter check at the end relies on.
            RecordingHostCallbacks::trackCounter(k, p, c, o, f, g, s, co, oppId);
            // Build "1" is a valid integer and the rule accepts everything, so a 0 here can come
            // just from the filter not being ready.
            auto e = event({{"k", k}, {"b", "1"}});
            matched.push_back(filter->getMatchedTidForTrFilter(*e));
            filter->updateCountry("DE");
        }
    };
    auto probe = std::make_shared<Probe>();
    bridge = probe;
    startCore("vorn_staging", "g1", "7");
    // This must be set before construction, as the constructor itself asks for the configuration.
    downloads->answerAtOnce = config(1, {rule(1, 1)});

    // The probe needs the filter's address while the constructor is still running, and
    // makeFilter() hands out a pointer just afterwards. Reserving the storage first makes the
    // address known in advance.
    alignas(VornCore::TrackingFiltration) unsigned char storage[sizeof(VornCore::TrackingFiltration)];
    probe->filter = reinterpret_cast<VornCore::TrackingFiltration*>(storage);
    auto* filter = new (storage) VornCore::TrackingFiltration();

    // One rule gives one report event, so the probe was called exactly once, during construction.
    EXPECT_EQ(probe->matched, std::vector<int32_t>{0});
    EXPECT_EQ(filter->country(), "");
    EXPECT_EQ(probe->counters().size(), 1u);
    EXPECT_TRUE(filter->isFilterReady());
    auto e = event({{"k", "x"}, {"b", "1"}});
    // The same rule matches once the constructor has finished, so the configuration applied during
    // construction was kept.
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 1);
    // An object placed in storage of its own is not destroyed automatically, so the destructor is
    // called by hand.
    filter->~TrackingFiltration();
}
