/*
 * Drives an ExperimentManager through the merging of three sources: the definitions document, the
 * stored user file and the assignments in the worker's reply. A document goes in by a real
 * download or straight through the callback, then a reply makes the manager settle one variant per
 * experiment, with scripted random draws where it has to choose. The tests look at the outcome in
 * memory, in the file, in the log and in what the recording sink was told. Log lines, allocation
 * events and exception reports pile up within a test, so later counts include earlier steps.
 */
#include <gtest/gtest.h>

#include "ExperimentTestSupport.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/experiment/ExperimentData.h"

using VornCore::ExperimentData;
using VornCore::ExperimentManager;

namespace {

using VornTest::drainAll;

class Reconciliation : public VornTest::ExperimentTest {
  protected:
    // Applies a definitions document straight through the download callback.
    void apply(ExperimentManager& m, int lu, const std::string& e) {
        // Skips the HTTP round trip, so a test can choose the document without a server. Draining
        // afterwards lets queued work finish before the caller checks the outcome.
        m.loadGameExperiments(nlohmann::ordered_json({{"lu", lu}, {"e", e}}).dump(), metadata());
        drainAll();
    }
    // Reads the choices back from disk, so a test can tell a variant that was saved from one that
    // only changed in memory. If a name occurred twice, the later record would win.
    std::map<std::string, std::string> fileChoices() const {
        std::map<std::string, std::string> out;
        for (const auto& e : ExperimentData::fromJsonText(userFile()).arr) out[e.expName] = e.chosenVariant;
        return out;
    }
};

using Choices = std::map<std::string, std::string>;

// Each stage starts from the state the one before it left, so the stages cannot be reordered or
// run alone.
TEST_F(Reconciliation, LifeOfTheDefinitionsAgainstTheConfigurationServer) {
    // First start: no file; the document is newer than nothing, so the assignments are fetched
    // and the reply reconciles.
    serveDocument(5, "a:1:x:1:1:[0.5,0.5];b:1:x:1:1:[0.3,0.7]");
    auto m = start();
    download(*m);
    EXPECT_EQ(m->snapshot().lastGameExpUpdate, 5);
    EXPECT_EQ(m->snapshot().gameExperiments.size(), 2u);
    EXPECT_EQ(managerLines("Experiments- Fetch UserExperiments").size(), 0u);  // the line goes under "Vorn"
    EXPECT_EQ(log.matching("Experiments- Fetch UserExperiments with").size(), 1u);
    // The download alone tells the game nothing here; the map, load and fetch deliveries come once
    // the reply has been reconciled.
    EXPECT_TRUE(sink->operations().empty());
    scriptDraws({0.1, 0.9, 0.5, 0.9});  // each fresh player: a re-split from the default record
    // For a, variant 0 falls from 1.0 to 0.5; 0.1 is below that fall of 0.5, so the player leaves,
    // and 0.9 lands on variant 1. For b the fall is 0.7, so 0.5 leaves too and 0.9 again gives
    // variant 1.
    reply(*m);
    EXPECT_EQ(choices(*m), (Choices{{"a", "1"}, {"b", "1"}}));
    EXPECT_EQ(fileChoices(), (Choices{{"a", "1"}, {"b", "1"}}));
    EXPECT_EQ(allocateEvents().size(), 2u);
    EXPECT_EQ(allocateEvents()[0].c, "1");
    EXPECT_EQ(managerLines("Experiment- Update UserExperiments: ").size(), 1u);
    EXPECT_EQ(sink->operations(), (std::vector<std::string>{"map", "load", "fetch"}));
    EXPECT_EQ(sink->deliveries()[0].d.dump(), R"({"a":1,"b":1})");

    // Restart with the same document, then a plain reply: every assignment stays.
    m.reset();
    sink->clear();
    // The earlier manager is gone, so the new one knows the player's choices only from the user
    // file.
    auto again = start();
    download(*again);
    // The document is no newer than the stored update number 5, yet its definitions must still be
    // taken, because a new manager starts without any. The third delivery, a second "load", comes
    // from this download.
    EXPECT_EQ(again->snapshot().gameExperiments.size(), 2u);
    EXPECT_EQ(sink->operations(), (std::vector<std::string>{"map", "load", "load"}));
    reply(*again, {{"a_1", 1}, {"b_1", 1}});
    EXPECT_EQ(choices(*again), (Choices{{"a", "1"}, {"b", "1"}}));
    EXPECT_EQ(fileChoices(), (Choices{{"a", "1"}, {"b", "1"}}));
    EXPECT_EQ(allocateEvents().size(), 2u);  // nothing new allocated

    // Version bump of a: re-split from the stored record (its variant 1 fell from 0.5 to 0.2).
    serveDocument(6, "a:2:x:1:1:[0.8,0.2];b:1:x:1:1:[0.3,0.7]");
    download(*again);
    EXPECT_EQ(again->snapshot().lastGameExpUpdate, 6);
    scriptDraws({0.1, 0.5});
    // The reply still speaks of a_1. The key includes the version, so it does not fit version 2 of
    // a and cannot hold the player in variant 1. Both draws go to a: 0.1 is below the 0.3 that
    // variant 1 lost, and 0.5 lands on variant 0. b_1 still fits, so b needs no draw.
    reply(*again, {{"a_1", 1}, {"b_1", 1}});
    EXPECT_EQ(drawsLeft(), 0u);
    EXPECT_EQ(choices(*again), (Choices{{"a", "0"}, {"b", "1"}}));
    EXPECT_EQ(again->snapshot().userExperiments.at("a").version, "2");
    ASSERT_EQ(allocateEvents().size(), 3u);
    EXPECT_EQ(allocateEvents()[2].p, "a");
    EXPECT_EQ(allocateEvents()[2].c, "2");
    EXPECT_EQ(allocateEvents()[2].o, "control");

    // b leaves the document: its record goes from the map and the file.
    serveDocument(7, "a:2:x:1:1:[0.8,0.2]");
    download(*again);
    reply(*again, {{"a_2", 0}});
    EXPECT_EQ(choices(*again), (Choices{{"a", "0"}}));
    EXPECT_EQ(fileChoices(), (Choices{{"a", "0"}}));
    EXPECT_EQ(managerLines("Removing Experiment from userExperimentsMap b").size(), 1u);

    // A poisoned definition among good ones: it is skipped with one report, the rest reconcile.
    const size_t reportsBefore = bridge->exceptions().size();
    serveDocument(8, "a:2:x:1:1:[0.8,0.2];z:v9:x:1:1:[1.0];c:1:x:1:1:[1.0]");
    download(*again);
    scriptDraws({0.5});
    reply(*again, {{"a_2", 0}});
    // z is missing from memory and file alike, while c, which follows it in the document, is still
    // allocated: one bad entry does not end the loop.
    EXPECT_EQ(choices(*again), (Choices{{"a", "0"}, {"c", "0"}}));
    EXPECT_EQ(fileChoices(), (Choices{{"a", "0"}, {"c", "0"}}));
    EXPECT_EQ(managerLines("handleExpAllocations skipped experiment z : ").size(), 1u);
    EXPECT_EQ(bridge->exceptions().size(), reportsBefore + 1);
}

// Runs one reconciliation over a set of records that each take a different branch, with names that
// tell the branches apart.
TEST_F(Reconciliation, BranchesOfThePlayersVariant) {
    // The stored update number is 1, so the document numbered 2 below counts as newer. Negative
    // versions mark records that are not to be replaced by a definition.
    writeUserFile(
        R"({"arr":[)"
        R"({"expName":"keep","version":"1","chosenVariant":"1","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[{"name":0,"prob":0.5},{"name":1,"prob":0.5}]},)"
        R"({"expName":"pin","version":"-3","chosenVariant":"1","gaDim":4,"androidSwitch":0,"iosSwitch":0,"variant":[{"name":0,"prob":0.5},{"name":1,"prob":0.5}]},)"
        R"({"expName":"newer","version":"2","chosenVariant":"1","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[{"name":0,"prob":0.5},{"name":1,"prob":0.5}]},)"
        R"({"expName":"text","version":"01","chosenVariant":"1","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[{"name":0,"prob":0.5},{"name":1,"prob":0.5}]},)"
        R"({"expName":"short","version":"1","chosenVariant":"1","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[{"name":0,"prob":0.5},{"name":1,"prob":0.5}]},)"
        R"({"expName":"hard","version":"-1","chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]},)"
        R"({"expName":"gone","version":"4","chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]},)"
        R"({"expName":"odd","version":"v","chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]},)"
        R"({"expName":"skip","version":"5","chosenVariant":"1","gaDim":0,"androidSwitch":1,"iosSwitch":1,"variant":[]}],)"
        R"("lastSyncedUser":"sid1","lastGameExpUpdate":1,"lastUserExpUpdateAt":0,"lastUserExperimentsSync":0,)"
        R"("experimentsVariantsMap":{}})");
    auto m = start();
    // All nine load, even odd with its version "v": a version that is no number matters only at
    // reconciliation.
    ASSERT_EQ(m->snapshot().userExperiments.size(), 9u);
    apply(*m, 2,
          "server:1:x:1:1:[0.5,0.5];keep:1:x:1:1:[0.1,0.9];pin:5:x:1:1:[1.0];newer:1:x:1:1:[0.5,0.5];"
          "text:1:x:1:1:[0.5,0.5];short:2:x:1:1:[1.0];skip:-1:x:1:1:[1.0];fresh:3:x:1:1:[0.4,0.6]");
    // newer: a stored version above the definition's draws afresh; text: "01" is not "1" and not
    // below it, afresh too; short: the stored choice is beyond the new list, so the re-split
    // falls back to a fresh draw; fresh: a re-split from the default record.
    scriptDraws({0.6, 0.6, 0.5, 0.1, 0.9});
    // Draws are used in document order. For newer and text, 0.6 is past the first 0.5 and gives
    // variant 1; short has one variant, so 0.5 gives 0. For fresh, 0.1 is below the fall of 0.6
    // and 0.9 lands on variant 1.
    reply(*m, {{"server_1", 7}}, "srv1");
    EXPECT_EQ(drawsLeft(), 0u);
    // server takes the 7 from the reply although its definition lists two variants, so assignments
    // are not checked against the list. keep holds its variant without a draw because the version
    // is equal, even though the probabilities changed. skip keeps its stored choice because the
    // definition's version is -1.
    EXPECT_EQ(choices(*m), (Choices{{"server", "7"},
                                    {"keep", "1"},
                                    {"pin", "1"},
                                    {"newer", "1"},
                                    {"text", "1"},
                                    {"short", "0"},
                                    {"hard", "0"},
                                    {"odd", "0"},
                                    {"skip", "1"},
                                    {"fresh", "1"}}));
    // The pinned record took over the stored fields inside the definitions too.
    EXPECT_EQ(m->snapshot().gameExperiments.at("pin").version, "-3");
    EXPECT_EQ(m->snapshot().userExperiments.at("pin").gaDim, 4);
    EXPECT_EQ(managerLines("handleExpAllocations could not re-split short, drawing afresh : ").size(), 1u);
    EXPECT_EQ(managerLines("handleExpAllocations kept undefined experiment odd : ").size(), 1u);
    EXPECT_EQ(managerLines("Not removing Hardcoded version from userExperimentsMap hard").size(), 1u);
    EXPECT_EQ(managerLines("Removing Experiment from userExperimentsMap gone").size(), 1u);
    std::vector<std::string> allocated;
    for (const auto& c : allocateEvents()) allocated.push_back(c.p);
    // An event is sent only where a variant was drawn: server, keep, pin and skip are absent, and
    // the rest follow document order.
    EXPECT_EQ(allocated, (std::vector<std::string>{"newer", "text", "short", "fresh"}));
    // This is the player's own sync id, not the "srv1" that came with the reply.
    EXPECT_EQ(m->snapshot().lastSyncedUser, "sid1");
}

TEST_F(Reconciliation, ChangedIsFalseOnlyWhenTheServerAlreadyHoldsTheSameState) {
    writeUserFile(R"({"arr":[{"expName":"a","version":"1","chosenVariant":"1","gaDim":0,"androidSwitch":1,)"
                  R"("iosSwitch":1,"variant":[{"name":0,"prob":0.5},{"name":1,"prob":0.5}]}],)"
                  R"("lastSyncedUser":"sid1","lastGameExpUpdate":1,"lastUserExpUpdateAt":0,)"
                  R"("lastUserExperimentsSync":0,"experimentsVariantsMap":{}})");
    auto m = start();
    apply(*m, 2, "a:1:x:1:1:[0.5,0.5]");
    // The server's id equals the stored player and a_1 carries the same variant, so there is
    // nothing to send back.
    reply(*m, {{"a_1", 1}}, "sid1");
    EXPECT_EQ(managerLines("handleExpAllocations ExpName: a false 1").size(), 1u);
    EXPECT_TRUE(managerLines("Experiment- Update UserExperiments: ").empty());
    // The player's variant is the same as before, but the server no longer lists it. That alone
    // counts as a change and leads to the update.
    reply(*m, {}, "sid1");
    EXPECT_EQ(managerLines("handleExpAllocations ExpName: a true 1").size(), 1u);
    EXPECT_EQ(managerLines("Experiment- Update UserExperiments: ").size(), 1u);
}

TEST_F(Reconciliation, HeldUpdateAppliesAnyDocumentAndMovesTheUpdateTime) {
    auto m = start();
    apply(*m, 5, "a:1:x:1:1:[1.0]");
    scriptDraws({0.5});
    reply(*m);
    // No reply follows, so the update time 500 and the restore flag stay held until a document
    // arrives.
    m->fetchUserExp("sid1", {}, true, 500);
    EXPECT_EQ(m->snapshot().pendingUserExpUpdateTime, 500);
    EXPECT_TRUE(m->snapshot().restoreExpOnLogin);
    sink->clear();
    apply(*m, 3, "a:1:x:1:1:[1.0]");  // lower "lu", applied because an update is held
    EXPECT_EQ(m->snapshot().lastGameExpUpdate, 3);
    // The held time moves into lastUserExpUpdateAt and is then cleared. If it stayed, later
    // documents with lower numbers would go on being applied.
    EXPECT_EQ(m->snapshot().lastUserExpUpdateAt, 500);
    EXPECT_EQ(m->snapshot().pendingUserExpUpdateTime, 0);
    EXPECT_FALSE(m->snapshot().restoreExpOnLogin);
    EXPECT_EQ(sink->operations(), (std::vector<std::string>{"map", "load"}));
}

TEST_F(Reconciliation, UnusableDocumentsChangeNothing) {
    auto m = start();
    for (const std::string& doc :
         {std::string("not json"), std::string("{}"), std::string(R"({"lu":1})"),
          std::string(R"({"lu":"x","e":"a:1:x:1:1:[1]"})"), std::string(R"({"lu":2,"e":"a:1:x:1:1"})"),
          std::string(R"({"lu":3,"e":"a:1:x:1:1:[1];b:1:x:1:1:[-0.5,1.5]"})")})
        m->loadGameExperiments(doc, metadata());
    drainAll();
    // A document is taken whole or not at all: in the last one a is well formed, but the bad b
    // drops it too. The probabilities of b, -0.5 and 1.5, add up to 1, so a check of the sum alone
    // would let them through.
    EXPECT_TRUE(m->snapshot().gameExperiments.empty());
    // The numbers 2 and 3 of the malformed lists are not kept either; otherwise a later good
    // document with a low number would look old.
    EXPECT_EQ(m->snapshot().lastGameExpUpdate, 0);
    EXPECT_EQ(managerLines("Error decoding game experiments JSON: ").size(), 3u);
    EXPECT_EQ(managerLines("Error decoding game experiments JSON {").size(), 2u);
    EXPECT_EQ(managerLines("the probability \"-0.5\" of \"b\" is negative").size(), 1u);
    EXPECT_EQ(bridge->exceptions().size(), 2u);  // only the malformed lists are reported
}

TEST_F(Reconciliation, SaveDuringAWriteIsWrittenAfterIt) {
    auto gated = std::make_shared<VornTest::GatedFileManager>();
    // Bound before the manager is started, so that its writes pass through the gate.
    VornCore::DependencyProvider::bindInstanceAsSingle<VornCore::IFileManager>(gated);
    auto m = start();
    apply(*m, 5, "a:1:x:1:1:[1.0]");
    gated->closeGate();
    m->applyFetchedAssignments("srv1", {}, metadata());  // its save now waits at the gate
    // The write waits on another thread, so the main queue is run until it has begun. Only then is
    // the next save sure to overlap it.
    VornTest::runMainUntil([&] { return gated->writesStarted() == 1; });
    EXPECT_TRUE(m->snapshot().saveInProgress);
    // Adding b makes the second save differ from the first, so losing the held save would show as
    // a missing b in the file.
    m->loadGameExperiments(R"({"lu":6,"e":"a:1:x:1:1:[1.0];b:1:x:1:1:[1.0]"})", metadata());
    m->applyFetchedAssignments("srv1", {}, metadata());  // the second save is held back
    EXPECT_EQ(managerLines("inside saveUserExperiments return : true").size(), 1u);
    gated->openGate();
    drainAll();
    // Two writes in all: the held save ran once after the first had finished, with the state as it
    // was by then.
    EXPECT_EQ(gated->writesStarted(), 2);
    EXPECT_EQ(fileChoices(), (Choices{{"a", "0"}, {"b", "0"}}));
    ASSERT_FALSE(sink->deliveries().empty());
    EXPECT_EQ(sink->deliveries().back().operation, "map");
    EXPECT_EQ(sink->deliveries().back().d.dump(), R"({"a":0,"b":0})");
}

}  // namespace
