/*
 * Follows experiment definitions from their sources into the manager: the compact text lists, the
 * hard-coded JSON asset and the downloaded document. The tests feed in good and malformed input
 * and check how much of it survives, since one bad entry may cost the whole list, the rest of the
 * file or just itself, depending on the source. Work started by the manager may still be queued
 * when a call returns, so the tests drain it before they check what was sent, logged or saved.
 */
#include <gtest/gtest.h>

#include "ExperimentTestSupport.h"
#include "ScopedControls.h"
#include "TestFiles.h"
#include "appdirs/AppDirectories.h"

using VornCore::Experiment;
using VornCore::ExperimentManager;
using VornCore::Variant;

namespace {

using VornTest::drainAll;

class Definitions : public VornTest::ExperimentTest {};

TEST_F(Definitions, ExperimentListDecodesItemsAndRejectsMalformedOnes) {
    // The items are split at semicolons and their fields at colons: name, version, a field that
    // does not reach the result, the Android switch, the iOS switch and the probabilities. The
    // empty item between the two semicolons is skipped, and so is the extra field after b's list.
    const auto map =
        ExperimentManager::decodeGameExpData("a:2:x:1:0:[0.2,0.8];;b:-1:x:0:0:[1]:extra;a2:3:x:1:1:[1]");
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at("a"), Experiment("a", "2", "0", 0, 1, 0, {Variant(0, 0.2), Variant(1, 0.8)}));
    EXPECT_EQ(map.at("b").version, "-1");
    EXPECT_EQ(map.at("b").variant, std::vector<Variant>{Variant(0, 1.0)});
    // When a name is repeated, the later item wins.
    EXPECT_EQ(ExperimentManager::decodeGameExpData("a:1:x:1:1:[1];a:2:x:1:1:[1]").at("a").version, "2");
    EXPECT_TRUE(ExperimentManager::decodeGameExpData("").empty());
    // One malformed item rejects the whole list: in the last string the first item is good, but
    // the negative probability in the second still makes the call throw.
    for (const char* bad : {"a:2:x:1:1", "a:2:x:1:1:[]", "a:2:x:y:1:[1]", "a:2:x:1:1:[0.5,z]", "a:2:x:1:1:[",
                            "a:2:x:1:1:[0.5,,0.5]", "a:2:x:1:1:[inf]", "a:2:x:1:1:[-0.5,1.5]",
                            "a:2:x:1:1:[1];b:1:x:1:1:[0.5,-0.001]"})
        EXPECT_THROW(ExperimentManager::decodeGameExpData(bad), std::invalid_argument) << bad;
}

TEST_F(Definitions, ParameterListKeepsNewerStoredTablesAndSendsOnlyOnChange) {
    auto m = start();
    // After the keys, each further field is one row of values in key order. The rows "red,10" and
    // "blue,12" under "color,size" therefore become color = red, blue and size = 10, 12. An item
    // with keys but no row, like short, gives no table.
    m->handleExpParamsAllocation("a:3:k1,k2:red;hint:3:color,size:red,10:blue,12;short:1:k");
    drainAll();
    auto tables = m->snapshot().parameterInfo;
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables.at("a").version, "3");
    EXPECT_EQ(tables.at("a").params.size(), 1u);  // no list for k2: fewer values than keys
    EXPECT_EQ(tables.at("hint").params.at("size"), (std::vector<std::string>{"10", "12"}));
    EXPECT_EQ(m->snapshot().reallocatedExperiments, (std::vector<std::string>{"a", "hint"}));
    ASSERT_EQ(sink->operations(), std::vector<std::string>{"params"});
    EXPECT_EQ(sink->deliveries()[0].d.dump(),
              R"({"a":{"k1":["red"]},"hint":{"color":["red","blue"],"size":["10","12"]}})");

    sink->clear();
    // Empties the list of reallocated names, so that the check below sees only what the next call
    // adds.
    m->fireReallocationTracking();
    m->handleExpParamsAllocation("a:3:k:x;hint:2:color:x");  // same and older versions: nothing changes
    drainAll();
    EXPECT_TRUE(sink->operations().empty());
    EXPECT_TRUE(m->snapshot().reallocatedExperiments.empty());
    EXPECT_EQ(m->snapshot().parameterInfo.at("a").params.at("k1"), std::vector<std::string>{"red"});

    m->handleExpParamsAllocation("a:4:k:v");  // newer: replaces, drops the unlisted table
    drainAll();
    EXPECT_EQ(m->snapshot().parameterInfo.size(), 1u);
    EXPECT_EQ(m->snapshot().parameterInfo.at("a").params.at("k"), std::vector<std::string>{"v"});
    EXPECT_EQ(sink->operations(), std::vector<std::string>{"params"});

    // A version that is not a number fails at its item; names listed before it stay listed.
    m->fireReallocationTracking();
    // The good item c is listed before b throws, but the tables are not replaced: the one stored
    // table is still there afterwards.
    EXPECT_THROW(m->handleExpParamsAllocation("c:3:k:v;b:x:k:v"), std::invalid_argument);
    EXPECT_EQ(m->snapshot().reallocatedExperiments, std::vector<std::string>{"c"});
    EXPECT_EQ(m->snapshot().parameterInfo.size(), 1u);
}

TEST_F(Definitions, HardCodedFileIndexesUsableEntriesAndStopsAtAMalformedOne) {
    scriptDraws({0.9});  // the first start applies a from the default record: it stays in variant 0
    auto m = start(R"([{"expname":"a","iosInfo":"1:0:1:1:[0.5,0.5]"},{"expname":"","iosInfo":"2:0:1:1:[1]"},)"
                   R"({"expname":"b","androidInfo":"1:0:1:1:[1]"},{"expname":"c","iosInfo":null}])");
    // Only a has both a name and an iosInfo text. The entry with the empty name, the one with
    // androidInfo alone and the one with null are passed over, and reading goes on.
    EXPECT_EQ(m->snapshot().hardCodedIosInfo, "a:1:0:1:1:[0.5,0.5]");
    EXPECT_TRUE(managerLines("trying to read data from assets").size() == 1);

    // Set up by hand because start() would write its own asset. The name that is an array ends the
    // reading: a, before it, is kept, z, after it, is not reached, and the module still comes up.
    auto other = std::make_unique<ExperimentManager>();
    VornTest::writeFile(
        VornPlatform::AppDirectories::flutterAssetsPath() + "/assets/bad.json",
        R"([{"expname":"a","iosInfo":"1:0:1:1:[1]"},{"expname":["x"]},{"expname":"z","iosInfo":"1"}])");
    other->initialiseModule(
        {{"workerURL", "w"}, {"syncInterval", 1}, {"hardCodedExpFilePath", "assets/bad.json"}}, "sid1", {});
    EXPECT_EQ(other->snapshot().hardCodedIosInfo, "a:1:0:1:1:[1]");
    EXPECT_EQ(managerLines("error while reading hardCodedExpInfo in readHardCodedExpFromLocalstd::").size(),
              1u);
    EXPECT_TRUE(other->snapshot().moduleInitialised);
}

TEST_F(Definitions, HardCodedExperimentsApplyOncePerProcessToAFirstStart) {
    // Variant 0 falls from 1.0 to 0.5, a relative fall of 0.5. The draw 0.1 is below that and
    // moves the player, and variant 1 is the only one that rose, so 0.9 lands there.
    scriptDraws({0.1, 0.9});  // re-split from the default record: leaves variant 0, lands on variant 1
    auto m = start(
        R"([{"expname":"v0","iosInfo":"0:0:1:1:[0.5,0.5]"},{"expname":"v2","iosInfo":"2:0:1:1:[0.5,0.5]"}])");
    EXPECT_EQ(drawsLeft(), 0u);
    EXPECT_EQ(choices(*m),
              (std::map<std::string, std::string>{{"v2", "1"}}));  // v0 equals the default version
    ASSERT_FALSE(bridge->counters().empty());
    const auto mismatch = bridge->counters()[0];
    EXPECT_EQ(mismatch.c, "version_mismatch");
    EXPECT_EQ(mismatch.o, "v2");
    EXPECT_EQ(mismatch.f, "2");
    EXPECT_EQ(mismatch.g, "0");
    ASSERT_EQ(allocateEvents().size(), 1u);
    EXPECT_EQ(allocateEvents()[0].o, "var1");
    EXPECT_EQ(managerLines("Experiment- Update UserExperiments: ").size(), 1u);
    EXPECT_NE(userFile().find("\"v2\""), std::string::npos);
    // A second load in this process applies nothing again.
    m->loadUserExperiments("sid1", {});
    drainAll();
    EXPECT_EQ(allocateEvents().size(), 1u);
}

TEST_F(Definitions, OneBadStoredRecordCostsTheHardCodedPassOnlyItsOwnExperiment) {
    // bad: a stored version that is not a number (kept as it is); short: a stored choice beyond
    // its list (drawn afresh); after both, good is still applied from the default record.
    writeUserFile(R"({"arr":[
        {"expName":"bad","version":"x","chosenVariant":"0","gaDim":0,"androidSwitch":1,"iosSwitch":1,
         "variant":[{"name":0,"prob":1.0}]},
        {"expName":"short","version":"1","chosenVariant":"3","gaDim":0,"androidSwitch":1,"iosSwitch":1,
         "variant":[{"name":0,"prob":0.5},{"name":1,"prob":0.5}]}],
      "lastSyncedUser":"sid1","lastGameExpUpdate":0,"lastUserExpUpdateAt":0,"lastUserExperimentsSync":0,
      "experimentsVariantsMap":{}})");
    // The draws are used in file order. For short, 0.7 is not below the first total of 0.5 but is
    // below the second, 1.0. For good, 0.9 is not below the relative fall of 0.5, so the player
    // stays. Nothing is drawn for bad, which fails on its version first.
    scriptDraws({0.7, 0.9});  // short's fresh draw lands on variant 1; good stays in variant 0
    auto m = start(R"([{"expname":"bad","iosInfo":"2:0:1:1:[1]"},)"
                   R"({"expname":"short","iosInfo":"2:0:1:1:[0.5,0.5]"},)"
                   R"({"expname":"good","iosInfo":"2:0:1:1:[0.5,0.5]"}])");
    EXPECT_EQ(drawsLeft(), 0u);
    EXPECT_EQ(choices(*m), (std::map<std::string, std::string>{{"bad", "0"}, {"short", "1"}, {"good", "0"}}));
    EXPECT_EQ(m->snapshot().userExperiments.at("bad").version, "x");
    EXPECT_EQ(m->snapshot().userExperiments.at("good").version, "2");
    EXPECT_EQ(
        managerLines("performHardCodedAllocations skipped experiment bad : std::invalid_argument").size(),
        1u);
    EXPECT_EQ(managerLines("performHardCodedAllocations could not re-split short, drawing afresh : ").size(),
              1u);
    EXPECT_TRUE(managerLines("error while performHardCodedAllocations ").empty());
    // One exception is reported for the skipped bad and one for the failed re-split of short,
    // although short recovers with a fresh draw.
    EXPECT_EQ(bridge->exceptions().size(), 2u);
    std::vector<std::string> allocated;
    for (const auto& e : allocateEvents()) allocated.push_back(e.p);
    EXPECT_EQ(allocated, (std::vector<std::string>{"short", "good"}));
    // The pass went on to its push and its save.
    EXPECT_EQ(managerLines("Experiment- Update UserExperiments: ").size(), 1u);
    EXPECT_NE(userFile().find("\"good\""), std::string::npos);
}

TEST_F(Definitions, DownloadsWaitForTheModuleASyncIdAndTheInterval) {
    // The clock is set in milliseconds, while the snapshot reports the download time in seconds,
    // so the expected values are a thousand times smaller.
    VornTest::ScopedClock clock(1'700'000'000'000);
    serveDocument(1, "a:1:x:1:1:[1.0]");
    startCore("vorn_staging", "g1", "7");
    ExperimentManager early;
    // A manager that was never initialised does not start a download, and its download time stays
    // 0.
    early.syncGameExperiments("sid1", true, {});
    EXPECT_EQ(early.snapshot().lastGameExpDownloadAt, 0);

    auto m = start();
    m->syncGameExperiments("", false, {});
    EXPECT_EQ(managerLines("Not syncing yet. SyncId missing or no network.").size(), 1u);
    EXPECT_EQ(m->snapshot().lastGameExpDownloadAt, 0);
    // One download at a time: each lands before the next starts.
    auto downloaded = [&](size_t count) {
        EXPECT_TRUE(server.waitForRequests(count));
        drainAll();
    };
    m->syncGameExperiments("sid1", false, {});
    EXPECT_EQ(m->snapshot().lastGameExpDownloadAt, 1'700'000'000);
    downloaded(1);
    // start() sets an interval of 600 s. After 599 s the call does nothing and leaves the download
    // time alone; one second later the interval is exactly reached, which is enough.
    clock.advanceSeconds(599);
    m->syncGameExperiments("sid1", false, {});
    EXPECT_EQ(m->snapshot().lastGameExpDownloadAt, 1'700'000'000);
    clock.advanceSeconds(1);
    m->syncGameExperiments("sid1", false, {});
    EXPECT_EQ(m->snapshot().lastGameExpDownloadAt, 1'700'000'600);
    downloaded(2);
    clock.advanceSeconds(-3600);  // a clock set back counts by its distance
    m->syncGameExperiments("sid1", false, {});
    // The clock went back 3600 s, a distance greater than 600, so the download is due and the
    // recorded time moves backwards with it.
    EXPECT_EQ(m->snapshot().lastGameExpDownloadAt, 1'700'000'600 - 3600);
    downloaded(3);
    // Three requests in all: the calls that were turned away sent nothing.
    EXPECT_EQ(server.requests("/" + std::string(kDocumentPath)).size(), 3u);
}

}  // namespace
