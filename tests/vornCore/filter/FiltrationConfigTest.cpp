// Applying a downloaded configuration: what is applied, what is skipped, what is refused whole,
// and the once-per-version draw.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "FilterTestSupport.h"

using nlohmann::json;
using VornTest::FilterTest;

namespace {

// Takes raw JSON for every part, so a case can put a wrong type or a malformed row where config()
// accepts just an int and well-formed key names.
std::string withRows(const json& lu, const json& schema, const std::vector<json>& rows) {
    return json{{"lu", lu}, {"schema", schema}, {"config", rows}}.dump();
}

}  // namespace

TEST_F(FilterTest, DownloadsThatDoNotApplyChangeNothing) {
    drawAlways(0.0f);
    auto filter = makeFilter();
    // The accepted baseline at lu 5. It is drained before the snapshots below, since a save still
    // running would raise the write count later and look like the effect of a refused download.
    downloads->respond(config(5, {rule(1, 1)}));
    VornTest::drainAll();
    const auto tids = filter->trFilterTIdData();
    const auto map = filter->trFilterConfigMap();
    const int writes = files->writeCount();
    const size_t counters = bridge->counters().size();
    ASSERT_EQ(filter->lastTrFilterSyncTime(), 5);
    ASSERT_EQ(filter->configSize(), 1);

    // A download without rows still carries the full 15-entry schema, which the cases below reuse
    // and damage.
    json schema = json::parse(config(1, {}))["schema"];
    json badTid = rule(2, 1);
    // Cell 0 is the tid, cell 1 the version, cells 2 to 11 the conditions, and cell 12, changed
    // below, the weight.
    badTid[0] = "2";
    json badWeight = rule(2, 1);
    badWeight[12] = 1.5;
    json schemaWithString = schema;
    schemaWithString[3] = "cn";
    std::vector<json> manyRows(10001, rule(1, 1));
    // The brackets balance, so this is well-formed JSON and the nesting depth alone gets it
    // refused.
    std::string deep = R"({"lu":9,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";

    // An lu that is text, a fraction or too large for 32 bits reads as 0, which is not newer than
    // 5, so such a download ends as "No update needed". 4294967297 is 2^32 + 1 and would become 1
    // if it were merely truncated.
    struct Case {
        std::string name;
        std::string text;
        std::string line;  // the line that tells why (empty: the Part writes none)
        bool reported;
    } cases[] = {
        {"empty", "", "createTFExperimentMap: Data is empty", false},
        {"no JSON", "{lu:9", "Error while parsing the tracking filter config: ", true},
        {"no object", "[1,2]", "Error while parsing the tracking filter config: ", true},
        {"too deep", deep, "Error while parsing the tracking filter config: std::invalid_argument", true},
        {"same lu", config(5, {rule(2, 1)}), "createTFExperimentMap: No update needed. 5 : 5", false},
        {"older lu", config(4, {rule(2, 1)}), "createTFExperimentMap: No update needed. 5 : 4", false},
        {"lu as text", withRows("9", schema, {rule(2, 1)}), "createTFExperimentMap: No update needed. 5 : 0",
         false},
        {"lu with fraction", R"({"lu":9.5,"schema":[],"config":[]})",
         "createTFExperimentMap: No update needed. 5 : 0", false},
        {"lu beyond 32 bits", R"({"lu":4294967297,"schema":[],"config":[]})",
         "createTFExperimentMap: No update needed. 5 : 0", false},
        {"no schema", R"({"lu":9,"config":[]})", "", false},
        {"schema no list", R"({"lu":9,"schema":{},"config":[]})", "", false},
        {"config no list", R"({"lu":9,"schema":[],"config":"rows"})", "", false},
        {"tid as text", withRows(9, schema, {rule(1, 1), badTid}),
         "Exception when creating TFExperimentMap. ", false},
        {"weight with fraction", withRows(9, schema, {badWeight}),
         "Exception when creating TFExperimentMap. ", false},
        {"row no list", withRows(9, schema, {rule(1, 1), "row"}), "Exception when creating TFExperimentMap. ",
         false},
        {"schema entry no object", withRows(9, schemaWithString, {rule(1, 1)}),
         "Exception when creating TFExperimentMap. ", false},
        {"column without schema entry",
         withRows(9, json::array({{{"k", "tid"}}, {{"k", "v"}}, {{"k", "cl"}}}), {rule(1, 1)}),
         "Exception when creating TFExperimentMap. ", false},
        {"too many rows", config(9, manyRows),
         "Exception when creating TFExperimentMap. std::invalid_argument: config holds 10001 rows", false},
    };
    // The cases share one filter, so each must leave lu at 5. Had one been applied with lu 9, the
    // later ones with 9 would be turned away as not newer and would no longer reach the check they
    // are meant for.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Reported exceptions pile up over the cases, so this count is taken anew each time, while
        // writes and counters must stay at their baseline throughout.
        const size_t exceptions = bridge->exceptions().size();
        downloads->respond(c.text);
        VornTest::drainAll();
        if (!c.line.empty()) {
            EXPECT_EQ(loggedStartingWith(c.line).size(), 1u);
        }
        EXPECT_EQ(bridge->exceptions().size(), exceptions + (c.reported ? 1 : 0));
        EXPECT_EQ(filter->trFilterTIdData(), tids);
        EXPECT_EQ(filter->trFilterConfigMap(), map);
        EXPECT_EQ(filter->lastTrFilterSyncTime(), 5);
        EXPECT_EQ(filter->configSize(), 1);
        EXPECT_EQ(files->writeCount(), writes);
        EXPECT_EQ(bridge->counters().size(), counters);
    }
}

TEST_F(FilterTest, RowsAreAppliedCellByCell) {
    auto filter = makeFilter();
    json shortRow = rule(7, 1);
    // Cell 14 is the last one, the keep share. Without it the row has 14 cells and is skipped
    // alone, without refusing the download.
    shortRow.erase(14);
    std::vector<json> rows = {
        shortRow,
        rule(8, 1, {}, 1, 0, "abc"),
        rule(1, 1,
             {{"cn", "*"}, {"k", "a, b"}, {"p", ""}, {"c", nullptr}, {"o", 2.5}, {"f", 7}, {"g", true}}),
        rule(2, 1, {{"cn", "X"}}),
    };
    downloads->respond(withRows(3, json::parse(config(1, {}))["schema"], rows));

    EXPECT_TRUE(logged("createTFExperimentMap config skipped as config size 14 < 15 "));
    EXPECT_EQ(loggedStartingWith("Config is null : ").size(), 1u);
    EXPECT_EQ(filter->configSize(), 4);  // skipped rows count
    EXPECT_EQ(filter->lastTrFilterSyncTime(), 3);
    EXPECT_EQ(filter->trFilterTIdData().size(), 2u);

    using Values = std::map<std::string, std::set<int32_t>>;
    // Rules with "*" are merged into the set of each named value of the same key. For "cn", rule 1
    // has "*" and rule 2 has "X", so "*" holds {1} and "X" holds {1, 2}.
    const auto& m = filter->trFilterConfigMap();
    EXPECT_EQ(m.at("cn"), (Values{{"*", {1}}, {"X", {1, 2}}}));
    // A condition text is split at commas and not trimmed, so "a, b" gives "a" and " b" with its
    // leading space.
    EXPECT_EQ(m.at("k"), (Values{{"*", {2}}, {"a", {1, 2}}, {" b", {1, 2}}}));
    EXPECT_EQ(m.at("p"), (Values{{"*", {2}}, {"", {1, 2}}}));
    EXPECT_EQ(m.at("c"), (Values{{"*", {2}}, {"null", {1, 2}}}));
    EXPECT_EQ(m.at("o"), (Values{{"*", {2}}, {"2.5", {1, 2}}}));
    EXPECT_EQ(m.at("f"), (Values{{"*", {2}}, {"7", {1, 2}}}));
    EXPECT_EQ(m.at("g"), (Values{{"*", {2}}}));  // a Boolean cell names no value: rule 1 cannot match

    // The event meets rule 1 on "k", "o", "f" and "c", but its empty "g" finds just {2}. Rule 2 in
    // turn fails on "cn", as the country is still empty, so no tid is left in all the sets.
    auto e = event({{"k", "a"}, {"b", "1"}, {"o", "2.5"}, {"f", "7"}, {"c", "null"}});
    EXPECT_EQ(filter->getMatchedTidForTrFilter(*e), 0);
}

TEST_F(FilterTest, SchemaEntriesNameTheConditionKeys) {
    auto filter = makeFilter();
    json schema = json::parse(config(1, {}))["schema"];
    schema[2] = json::object();  // no "k"
    schema[3] = {{"k", 5}};      // not a string
    schema[4] = {{"k", nullptr}};
    downloads->respond(withRows(2, schema, {rule(1, 1)}));
    const auto& m = filter->trFilterConfigMap();
    EXPECT_EQ(m.count("null"), 1u);
    EXPECT_EQ(m.count("5"), 1u);
    // Ten condition columns give nine keys, because columns 2 and 4 both end up under "null".
    EXPECT_EQ(m.size(), 9u);
}

// The device drops when the draw lies below 1 minus the keep share. With 0.25 the limit is 0.75: a
// draw of 0.74 drops, 0.75 keeps. Shares above 1 act like 1 and negative ones like 0, which the
// lowest draw and the highest float below 1 confirm.
TEST_F(FilterTest, TheKeepShareAndTheDrawDecideWhetherThisDeviceDrops) {
    struct Case {
        json keepShare;
        float r;
        std::optional<bool> drops;  // nullopt: the row is skipped
    } cases[] = {
        {1, 0.0f, false},
        {0, std::nextafter(1.0f, 0.0f), true},
        {1.5, 0.0f, false},
        {-0.5, std::nextafter(1.0f, 0.0f), true},
        {0.25, 0.74f, true},
        {0.25, 0.75f, false},
        {"0.5", 0.49f, true},
        {"0.5", 0.5f, false},
        {"1e0", 0.0f, false},
        // 1 - 0.1 computed in 32-bit floats is exactly 0.9f; computed wider it lies above 0.9f.
        {0.1, 0.9f, false},
        {"abc", 0.0f, std::nullopt},
        {true, 0.0f, std::nullopt},
        {"", 0.0f, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepShare.dump() + " / " + std::to_string(c.r));
        // Decisions and lu outlive a filter in the state file. Without emptying it, the next case
        // would restore the previous decision, and its download with lu 1 would be ignored as
        // already applied.
        freshInstall();
        drawAlways(c.r);
        auto filter = makeFilter();
        downloads->respond(config(1, {rule(1, 1, {}, 1, 0, c.keepShare)}));
        if (!c.drops) {
            // An unusable keep share leaves the tid without any decision, which differs from a
            // decision to keep.
            EXPECT_EQ(filter->trFilterTIdData().count(1), 0u);
            continue;
        }
        ASSERT_EQ(filter->trFilterTIdData().count(1), 1u);
        EXPECT_EQ(filter->getTidToBeFiltered(1), *c.drops);
    }
}

TEST_F(FilterTest, EachRuleVersionIsDrawnOnceAndTheDrawSurvivesRestarts) {
    using VornCore::TrFilterTIdInfo;
    // Each download is left to save before the next: a save asked for while one runs is dropped.
    auto apply = [this](const std::string& text) {
        downloads->respond(text);
        VornTest::drainAll();
    };
    drawAlways(0.0f);
    auto filter = makeFilter();
    // The first row for a tid and version settles all its values: weight 5 and sync 0 stay, and
    // the second row's 6 and 1 are ignored.
    apply(config(1, {rule(1, 1, {}, 5, 0), rule(1, 1, {}, 6, 1)}));  // a later row, same version
    EXPECT_EQ(filter->trFilterTIdData().at(1), (TrFilterTIdInfo{true, false, 1, 5}));

    // With a keep share of 0.5, a draw of 0.9 would keep. A decision that still says drop
    // therefore shows that no new draw was taken, and the count of 1 confirms it.
    drawAlways(0.9f);
    apply(config(2, {rule(1, 1, {}, 8, 1)}));  // a later download, same version
    EXPECT_EQ(filter->trFilterTIdData().at(1), (TrFilterTIdInfo{true, false, 1, 5}));
    EXPECT_EQ(draws, 1);

    apply(config(3, {rule(1, 2, {}, 8, 1)}));  // higher version: drawn again
    EXPECT_EQ(filter->trFilterTIdData().at(1), (TrFilterTIdInfo{false, true, 2, 8}));
    EXPECT_EQ(draws, 2);

    apply(config(4, {rule(1, 1, {}, 3, 0)}));  // lower version: kept
    EXPECT_EQ(filter->trFilterTIdData().at(1), (TrFilterTIdInfo{false, true, 2, 8}));

    filter.reset();
    // Now a fresh draw would drop, the opposite of the saved decision for version 2, so a lost or
    // repeated draw would show as true in the first field.
    drawAlways(0.0f);
    draws = 0;
    auto restarted = makeFilter();
    EXPECT_EQ(restarted->trFilterTIdData().at(1), (TrFilterTIdInfo{false, true, 2, 8}));
    // The restored version counts like one drawn in this run: the same version brings no draw, and
    // weight 1 does not replace 8.
    apply(config(5, {rule(1, 2, {}, 1, 0)}));
    EXPECT_EQ(restarted->trFilterTIdData().at(1), (TrFilterTIdInfo{false, true, 2, 8}));
    EXPECT_EQ(draws, 0);
}
