/*
 * Checks how an experiment record picks a variant: reading the stored choice, drawing for the
 * first time, and re-splitting when a newer definition changes the probabilities. The random
 * numbers are scripted by the fixture, so each table row fixes both the outcome and the number of
 * draws used. That number matters because one draw too many or too few would shift the numbers for
 * every experiment drawn afterwards. The last test covers which fields take part in equality,
 * hashing, printing and copying.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "ExperimentTestSupport.h"
#include "core/vitals/experiment/Experiment.h"

using VornCore::Experiment;
using VornCore::Variant;

namespace {

using VornTest::drainAll;

// Names the variants by position, so {0.3, 0.3} gives variants 0 and 1. The sum is not checked,
// and several rows rely on lists that do not add up to 1.
std::vector<Variant> probs(std::initializer_list<double> ps) {
    std::vector<Variant> out;
    int32_t i = 0;
    for (double p : ps) out.emplace_back(i++, p);
    return out;
}

// By default the record is switched on for both platforms and holds choice "0".
Experiment record(const std::string& version, std::vector<Variant> variants, const std::string& chosen = "0",
                  int32_t androidSwitch = 1, int32_t iosSwitch = 1) {
    return Experiment("a", version, chosen, 0, androidSwitch, iosSwitch, std::move(variants));
}

class Allocation : public VornTest::ExperimentTest {};

TEST_F(Allocation, AvailabilityAndChosenVariantReadTheVersionAndTheAndroidSwitch) {
    struct Case {
        std::string version, chosen;
        int32_t androidSwitch, iosSwitch;
        bool available;
        int32_t variant;
    } cases[] = {
        {"-1", "2", 0, 0, true, 2},   // pinned: always available
        {"abc", "1", 0, 0, true, 1},  // not a number: available
        {"2", "1", 0, 1, false, 0},   // the iOS switch is not read
        {"3", "1", 1, 0, true, 1},    {"3", "", 1, 1, true, 0},
        {"3", "x", 1, 1, true, 0},    {"3", "7", 1, 1, true, 7},  // not compared with the list
        {"+4", "-2", 1, 1, true, -2},
    };
    // An unavailable record reads as variant 0 even with "1" stored, and so does a choice that is
    // empty or not a number. Any other number is returned as it stands, even 7 or -2 for a list of
    // two.
    for (const Case& c : cases) {
        const Experiment e = record(c.version, probs({0.5, 0.5}), c.chosen, c.androidSwitch, c.iosSwitch);
        EXPECT_EQ(e.isAvailable(), c.available) << c.version << " " << c.androidSwitch;
        EXPECT_EQ(e.getChosenVariant(), c.variant) << c.version << " " << c.chosen;
    }
    EXPECT_EQ(Experiment::getVarForTracking(0), "control");
    EXPECT_EQ(Experiment::getVarForTracking(2), "var2");
    EXPECT_EQ(Experiment::getVarForTracking(-1), "var-1");
}

// For {0.3, 0.3} the running totals are 0.3 and 0.6. A draw of 0.2999 is below the first and gives
// 0; 0.3 is not below it but is below the second and gives 1; 0.7 is below neither and falls back
// to 0. An empty list still uses up its draw, while an unavailable record uses none.
TEST_F(Allocation, FirstDrawTakesTheFirstVariantStrictlyBelowTheRunningTotal) {
    struct Case {
        const char* what;
        Experiment def;
        std::vector<double> draws;
        int32_t result;
        std::string chosen;
        size_t drawsUsed;
    } cases[] = {
        {"empty list", record("1", {}), {0.2}, 0, "0", 1},
        {"above the sum", record("1", probs({0.3, 0.3})), {0.7}, 0, "0", 1},
        {"exactly the first total", record("1", probs({0.3, 0.3})), {0.3}, 1, "1", 1},
        {"just below", record("1", probs({0.3, 0.3})), {0.2999}, 0, "0", 1},
        {"not available", record("2", probs({1.0}), "5", 0), {}, 0, "5", 0},
        {"pinned ignores the switch", record("-1", probs({0.5, 0.5}), "0", 0), {0.75}, 1, "1", 1},
    };
    for (Case& c : cases) {
        scriptDraws(c.draws);
        EXPECT_EQ(c.def.allocateVariant(), c.result) << c.what;
        // The result and the field can differ: the unavailable record returns 0 and keeps its
        // stored "5".
        EXPECT_EQ(c.def.chosenVariant, c.chosen) << c.what;
        EXPECT_EQ(c.draws.size() - drawsLeft(), c.drawsUsed) << c.what;
    }
}

TEST_F(Allocation, ReSplitMovesWithTheLeastMovement) {
    // All probability lies on variant 0, so variants added by a definition count as rising from
    // nothing. Against {0.2, 0.3, 0.5} the fall is 0.8 and the rises are 0.3 and 0.5. Variant 1
    // then holds 0.3 / 0.8 = 0.375 of the second draw, which is why 0.37 gives 1 and 0.38 gives 2.
    const Experiment defaultRecord("a", "0", "0", -1, 1, 1, {Variant(1, 1.0)});
    struct Case {
        const char* what;
        Experiment stored;
        Experiment def;
        std::vector<double> draws;
        std::optional<std::string> chosen;  // nullopt: the re-split fails
        size_t drawsUsed;
    } cases[] = {
        {"probability rose: stays, no draw",
         record("1", probs({0.5, 0.5}), "1"),
         record("2", probs({0.25, 0.75})),
         {},
         "1",
         0},
        {"unchanged: stays, no draw",
         record("1", probs({0.5, 0.5}), "0"),
         record("2", probs({0.5, 0.5})),
         {},
         "0",
         0},
        {"fell, r1 below the relative fall: moves to the rise",
         record("1", probs({0.5, 0.5}), "0"),
         record("2", probs({0.25, 0.75})),
         {0.49, 0.99},
         "1",
         2},
        {"fell, r1 at the relative fall: stays",
         record("1", probs({0.5, 0.5}), "0"),
         record("2", probs({0.25, 0.75})),
         {0.5},
         "0",
         1},
        {"longer list: added variants rise whole, first share",
         defaultRecord,
         record("2", probs({0.2, 0.3, 0.5})),
         {0.1, 0.37},
         "1",
         2},
        {"longer list: second share",
         defaultRecord,
         record("2", probs({0.2, 0.3, 0.5})),
         {0.1, 0.38},
         "2",
         2},
        {"default record keeps variant 0 by its new probability",
         defaultRecord,
         record("2", probs({0.2, 0.3, 0.5})),
         {0.8},
         "0",
         1},
        {"old probability 0 needs no division",
         record("1", probs({0.0, 1.0}), "0"),
         record("2", probs({0.5, 0.5})),
         {},
         "0",
         0},
        // A stored record may hold what no definitions document may: a variant of no share, or a
        // negative one, lost nothing, so the player stays whatever the new probability.
        {"old probability 0 and a negative new one: stays, no draw",
         record("1", probs({0.0, 1.0}), "0"),
         record("2", probs({-0.5, 1.5})),
         {},
         "0",
         0},
        {"negative old probability and a lower new one: stays, no draw",
         record("1", probs({-0.2, 1.2}), "0"),
         record("2", probs({-0.7, 1.7})),
         {},
         "0",
         0},
        {"stored record not available reads as variant 0",
         record("3", probs({0.5, 0.5}), "1", 0),
         record("4", probs({0.6, 0.4})),
         {},
         "0",
         0},
        {"stored choice beyond the new list",
         record("1", probs({0.5, 0.5}), "1"),
         record("2", probs({1.0})),
         {},
         std::nullopt,
         0},
        {"negative stored choice",
         record("-1", probs({0.5, 0.5}), "-1"),
         record("2", probs({1.0})),
         {},
         std::nullopt,
         0},
        {"fall without any rise",
         record("1", probs({0.5, 0.5}), "0"),
         record("2", probs({0.25, 0.25})),
         {0.1, 0.5},
         std::nullopt,
         2},
        {"definition not available: control, no draw",
         record("1", probs({0.5, 0.5}), "1"),
         record("2", probs({0.9, 0.1}), "0", 0),
         {},
         "0",
         0},
    };
    for (Case& c : cases) {
        scriptDraws(c.draws);
        // Kept to show that a re-split that throws leaves the choice of the definition as it was.
        const std::string before = c.def.chosenVariant;
        if (c.chosen) {
            const int32_t v = c.def.reallocateVariant(c.stored);
            EXPECT_EQ(c.def.chosenVariant, *c.chosen) << c.what;
            // The returned number must agree with the stored text, except that an unavailable
            // definition returns 0 whatever the field holds.
            EXPECT_EQ(std::to_string(v), c.def.isAvailable() ? *c.chosen : "0") << c.what;
        } else {
            // A failed re-split may already have used draws: without any rise, both are gone
            // before the exception. A stored choice outside the new list fails before the first.
            EXPECT_THROW(c.def.reallocateVariant(c.stored), std::out_of_range) << c.what;
            EXPECT_EQ(c.def.chosenVariant, before) << c.what;
        }
        EXPECT_EQ(c.draws.size() - drawsLeft(), c.drawsUsed) << c.what;
    }
}

TEST_F(Allocation, RecordsCompareHashAndPrintTheirSevenFields) {
    Experiment a = record("1", probs({0.5, 0.5}), "1");
    Experiment b = a.copy();
    b.tag = "other";
    // The tag differs here, yet the records are equal and hash alike, because it is not one of the
    // seven fields.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // Changes the copy only. The text printed from a below still shows 0.5, so the two do not
    // share their variant lists.
    b.variant[1].prob = 0.25;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.toString(),
              "Experiment(expName=a, version=1, chosenVariant=1, gaDim=0, androidSwitch=1, iosSwitch=1, "
              "variant=[Variant(name=0, prob=0.5), Variant(name=1, prob=0.5)])");
    Experiment c;
    c.tag = "kept";
    // Takes over the seven compared fields and leaves the tag of the target alone.
    c.initWithExp(a);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c.tag, "kept");
}

}  // namespace
