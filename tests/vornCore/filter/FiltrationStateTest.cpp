// The state file: its exact form, the strict reader, the download request, and the single-flight
// save on the I/O pool.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FilterTestSupport.h"
#include "appdirs/AppDirectories.h"
#include "client/VornConstants.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/fileManager/FileManager.h"

using nlohmann::json;
using VornCore::DependencyProvider;
using VornCore::TrFilterTIdInfo;
using VornTest::FilterTest;

namespace {

// The condition map for a single rule 3 that asks for "cl" equal to "0". Each field maps a value
// to the rule ids that accept it, and "*" collects the rules that set no condition on that field.
// So only "cl" has the key "0" here, and the other nine fields list rule 3 under "*".
const char* kMap =
    R"({"b":{"*":[3]},"c":{"*":[3]},"cl":{"0":[3]},"cn":{"*":[3]},"f":{"*":[3]},"g":{"*":[3]},"k":{"*":[3]},"o":{"*":[3]},"p":{"*":[3]},"s":{"*":[3]}})";

// A valid state file to take apart: one rule known, a country, a condition map.
json validState() {
    // The stored size is 3 although only one rule is present, so reading 3 back shows that the
    // number comes from the file and is not counted again. The condition map is JSON text inside a
    // string, not a nested object.
    return json{{"trFilterTIdData",
                 {{"3", {{"filterFlag", true}, {"syncFlag", false}, {"version", 2}, {"weight", 5}}}}},
                {"lastTrFilterSyncTime", 7},
                {"configSize", 3},
                {"country", "DE"},
                {"tfConfigMap", kMap},
                {"trackingFiredTS", 100}};
}

}  // namespace

TEST_F(FilterTest, TheStateFileIsWrittenInFieldOrderAndRestoredWhole) {
    drawAlways(0.0f);
    auto filter = makeFilter();
    downloads->respond(config(7, {rule(3, 2, {{"cl", "0"}}, 5, 0, 0.5)}));
    VornTest::drainAll();

    // Whole texts are compared, not parsed values, so a change in field order or number format
    // fails here. Dumping the map text as a JSON string adds the quotes and escapes it has inside
    // the file. The size is 1 for the one rule, and the country is empty because none has been set
    // yet.
    const std::string expected =
        R"({"trFilterTIdData":{"3":{"filterFlag":true,"syncFlag":false,"version":2,"weight":5}},"lastTrFilterSyncTime":7,"configSize":1,"country":"","tfConfigMap":)" +
        json(kMap).dump() + R"(,"trackingFiredTS":1700000000})";
    EXPECT_EQ(files->content(kStateFile), expected);

    // 86401 seconds is one day of 86400 plus one second, counted from the fired time of the first
    // report.
    setNow(kNow + 86401);
    filter->updateCountry("DE");  // the report is due, so the country is saved with it
    VornTest::drainAll();
    // Copies are taken before the filter goes away, to compare with what the next one restores.
    // The drain above must come first, or the new filter could read the file before the save has
    // finished.
    const auto tids = filter->trFilterTIdData();
    const auto map = filter->trFilterConfigMap();
    filter.reset();

    auto restored = makeFilter();
    EXPECT_TRUE(restored->isFilterReady());
    EXPECT_EQ(restored->trFilterTIdData(), tids);
    EXPECT_EQ(restored->trFilterConfigMap(), map);
    EXPECT_EQ(restored->lastTrFilterSyncTime(), 7);
    EXPECT_EQ(restored->configSize(), 1);
    EXPECT_EQ(restored->country(), "DE");
    EXPECT_EQ(restored->trackingFiredTS(), kNow + 86401);
    EXPECT_EQ(loggedStartingWith("loadTrFilterMap Load Done : trFilterConfigMap => ").size(), 1u);
    EXPECT_TRUE(bridge->exceptions().empty());
}

TEST_F(FilterTest, TheStateReaderIsStrict) {
    // What is left after reading. Whole restores everything. EmptyMapKeepLu loses the condition
    // map but keeps the sync time 7, while EmptyMapResetLu also puts that time back to 0.
    // EmptyTids loses only the decisions. Rejected takes nothing from the file, so every field has
    // its starting value.
    enum Outcome { Whole, EmptyMapKeepLu, EmptyMapResetLu, EmptyTids, Rejected };
    // Each call begins with a new valid state, so a case differs from it only by its own change.
    auto with = [](const std::function<void(json&)>& change) {
        json j = validState();
        change(j);
        return j.dump();
    };
    // The two maps may be absent, but the country and the fired time may not. Numbers must be JSON
    // integers in range: 7.0 is refused although it equals 7, and 4294967296 is 2 to the power of
    // 32, one more than 32 bits can hold. Unknown keys are refused at the top level and inside a
    // decision. The last case nests 5000 arrays, which must end in an ordinary rejection and not
    // exhaust the stack.
    struct Case {
        std::string name;
        std::string text;
        Outcome outcome;
    } cases[] = {
        {"valid", validState().dump(), Whole},
        {"tid map absent", with([](json& j) { j.erase("trFilterTIdData"); }), EmptyTids},
        {"tid map null", with([](json& j) { j["trFilterTIdData"] = nullptr; }), EmptyTids},
        {"condition map absent", with([](json& j) { j.erase("tfConfigMap"); }), EmptyMapKeepLu},
        {"condition map empty text", with([](json& j) { j["tfConfigMap"] = ""; }), EmptyMapKeepLu},
        {"condition map no JSON", with([](json& j) { j["tfConfigMap"] = "{bad"; }), EmptyMapResetLu},
        {"condition map wrong shape", with([](json& j) { j["tfConfigMap"] = R"({"cl":{"0":["3"]}})"; }),
         EmptyMapResetLu},
        {"unknown key", with([](json& j) { j["extra"] = 1; }), Rejected},
        {"country missing", with([](json& j) { j.erase("country"); }), Rejected},
        {"fired time missing", with([](json& j) { j.erase("trackingFiredTS"); }), Rejected},
        {"country null", with([](json& j) { j["country"] = nullptr; }), Rejected},
        {"size as text", with([](json& j) { j["configSize"] = "3"; }), Rejected},
        {"size negative", with([](json& j) { j["configSize"] = -1; }), Rejected},
        {"size beyond bound", with([](json& j) { j["configSize"] = 10001; }), Rejected},
        {"size huge", with([](json& j) { j["configSize"] = 2147483647; }), Rejected},
        {"lu with fraction", with([](json& j) { j["lastTrFilterSyncTime"] = 7.0; }), Rejected},
        {"lu beyond 32 bits", with([](json& j) { j["lastTrFilterSyncTime"] = 4294967296LL; }), Rejected},
        {"tid key no number", with([](json& j) { j["trFilterTIdData"]["x"] = j["trFilterTIdData"]["3"]; }),
         Rejected},
        {"decision unknown key", with([](json& j) { j["trFilterTIdData"]["3"]["extra"] = 0; }), Rejected},
        {"decision missing weight", with([](json& j) { j["trFilterTIdData"]["3"].erase("weight"); }),
         Rejected},
        {"decision flag as number", with([](json& j) { j["trFilterTIdData"]["3"]["filterFlag"] = 1; }),
         Rejected},
        {"no JSON", "{\"configSize\":", Rejected},
        {"no object", "[]", Rejected},
        {"too deep", std::string(5000, '[') + std::string(5000, ']'), Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshInstall();
        // The file has to be in place before the filter is made, because the state is loaded
        // during construction.
        files->put(kStateFile, c.text);
        // Reported exceptions pile up over the cases, so the count before the load is remembered.
        // The log is simply cleared.
        const size_t exceptions = bridge->exceptions().size();
        log.clear();
        auto filter = makeFilter();
        // A refused file does not block the filter: it becomes ready with empty state.
        EXPECT_TRUE(filter->isFilterReady());
        // An absent or empty condition map is a normal state and reports nothing. A map that is
        // present but cannot be decoded counts as a failure, like a rejected file, and gives
        // exactly one log line and one exception.
        const bool failed = c.outcome == EmptyMapResetLu || c.outcome == Rejected;
        EXPECT_EQ(loggedStartingWith("Error while decoding JSON into map in loadTrFilterMap: ").size(),
                  failed ? 1u : 0u);
        EXPECT_EQ(bridge->exceptions().size(), exceptions + (failed ? 1 : 0));
        if (c.outcome == Rejected) {
            EXPECT_TRUE(filter->trFilterTIdData().empty());
            EXPECT_TRUE(filter->trFilterConfigMap().empty());
            EXPECT_EQ(filter->lastTrFilterSyncTime(), 0);
            EXPECT_EQ(filter->configSize(), 0);
            EXPECT_EQ(filter->country(), "");
            EXPECT_EQ(filter->trackingFiredTS(), 0);
            continue;
        }
        EXPECT_EQ(filter->configSize(), 3);
        EXPECT_EQ(filter->country(), "DE");
        EXPECT_EQ(filter->trackingFiredTS(), 100);
        // The time falls back to 0 only when the map text was unreadable, so that a download can
        // build the map again.
        EXPECT_EQ(filter->lastTrFilterSyncTime(), c.outcome == EmptyMapResetLu ? 0 : 7);
        EXPECT_EQ(filter->trFilterConfigMap().empty(),
                  c.outcome == EmptyMapKeepLu || c.outcome == EmptyMapResetLu);
        if (c.outcome == EmptyTids) {
            EXPECT_TRUE(filter->trFilterTIdData().empty());
        } else {
            EXPECT_EQ(filter->trFilterTIdData().at(3), (TrFilterTIdInfo{true, false, 2, 5}));
        }
    }
}

// Had the stored time 7 been kept, a configuration that also carries 7 would not count as newer,
// and the filter would stay without conditions. With the time back at 0, 7 is above it and the map
// is rebuilt. The decision for rule 3 survives because its version is still 2.
TEST_F(FilterTest, AnUnreadableConditionMapLetsTheSameConfigurationApplyAgain) {
    files->put(kStateFile, [] {
        json j = validState();
        j["tfConfigMap"] = "{bad";
        return j.dump();
    }());
    auto filter = makeFilter();
    downloads->respond(config(7, {rule(3, 2, {{"cl", "0"}}, 5, 0, 0.5)}));  // the "lu" stored before
    EXPECT_EQ(filter->lastTrFilterSyncTime(), 7);
    EXPECT_EQ(filter->trFilterConfigMap().size(), 10u);
    EXPECT_EQ(filter->trFilterTIdData().at(3), (TrFilterTIdInfo{true, false, 2, 5}));  // same version: kept
}

TEST_F(FilterTest, AMissingOrUnreadableStateFileStartsFresh) {
    {
        // The inner block destroys the first filter before reads begin to fail. Its last drain
        // makes sure a state file exists, so the second filter meets a file it cannot read and not
        // a missing one.
        auto filter = makeFilter();
        EXPECT_TRUE(filter->isFilterReady());
        EXPECT_TRUE(logged(std::string("No tracking filtration data found in ") + kStateFile));
        EXPECT_TRUE(bridge->exceptions().empty());
        downloads->respond(config(0, {rule(1, 1)}));  // a fresh install needs an "lu" above 0
        EXPECT_TRUE(filter->trFilterTIdData().empty());
        downloads->respond(config(1, {rule(1, 1)}));
        EXPECT_EQ(filter->trFilterTIdData().size(), 1u);
        VornTest::drainAll();
    }
    files->failReads(true);
    auto filter = makeFilter();
    EXPECT_TRUE(logged(std::string("Error while reading tracking filtration data from ") + kStateFile +
                       ": disk unreadable"));
    // The host gets the exception type and its message, while a missing file above reports
    // nothing.
    EXPECT_EQ(bridge->exceptions(), std::vector<std::string>{"std::runtime_error: disk unreadable"});
    EXPECT_TRUE(filter->trFilterTIdData().empty());
    EXPECT_EQ(filter->lastTrFilterSyncTime(), 0);
    // The file that could not be read is kept aside, not saved over.
    EXPECT_FALSE(files->content(kStateFile));
    EXPECT_TRUE(files->content(std::string(kStateFile) + ".unreadable"));
}

// The SDK's own file store with a directory in place of the state file: the read and the save
// fail, are logged and reported, and the filter works on from memory.
TEST_F(FilterTest, AStateFileThatCannotBeWrittenIsReported) {
    // The old binding has to go first, because binding a type that is already bound keeps the
    // earlier instance.
    DependencyProvider::unbindInstanceAsSingle<VornCore::IFileManager>();
    DependencyProvider::bindInstanceAsSingle<VornCore::IFileManager>(
        std::make_shared<VornCore::FileManager>());
    // The store puts "flutter-" before the name on disk, so the directory needs the prefix
    // although the filter's own file name has none.
    std::filesystem::create_directories(*VornPlatform::AppDirectories::documents() + "/flutter-" +
                                        kStateFile);
    auto filter = makeFilter();
    EXPECT_EQ(loggedStartingWith(std::string("Error while reading tracking filtration data from ") +
                                 kStateFile + ": cannot read ")
                  .size(),
              1u);
    downloads->respond(config(1, {rule(1, 1)}));
    VornTest::drainAll();
    EXPECT_EQ(
        loggedStartingWith(
            "Exception when writing Tracking Filter in file in coroutine. std::system_error: cannot replace ")
            .size(),
        1u);
    // One exception comes from the failed read and one from the failed save.
    EXPECT_EQ(bridge->exceptions().size(), 2u);
    // The saving flag must drop after a failure too, or every later save would be taken for a
    // second one and dropped.
    EXPECT_FALSE(filter->isSavingFilterData());
    EXPECT_EQ(filter->trFilterTIdData().size(), 1u);
}

TEST_F(FilterTest, TheStateFileAndTheDownloadFollowTheEnvironment) {
    struct Case {
        const char* env;
        const char* stateFile;
        const char* path;
    } cases[] = {
        {"vorn_staging", "g1-staging-QVTrackingFilter.json",
         "configs-testing/prod/trackingFilter/testgame/config.json"},
        {"vorn_prod", "g1-prod-QVTrackingFilter.json", "configs/prod/trackingFilter/testgame/config.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        // The environment is set before the filter is made, because both the state file name and
        // the download path depend on it.
        startCore(c.env, "g1", "7");
        freshInstall();
        files->put(c.stateFile, validState().dump());
        auto filter = makeFilter();
        EXPECT_EQ(filter->getFilteredTrackingFileName(), c.stateFile);
        // The country "DE" exists only in the file stored under the expected name, so seeing it
        // proves that this file was read.
        EXPECT_EQ(filter->country(), "DE");
        const auto request = downloads->requests().back();
        // Staging changes only the first folder, to "configs-testing"; the "prod" folder after it
        // is the same in both environments.
        EXPECT_EQ(request.url, VornCore::VornConstants::MISC_WEB_SERVER_BASE() + c.path);
        EXPECT_EQ(request.fileName, "QVTrackingFilter.json");
        EXPECT_EQ(request.directory, "QVTFILTERCONFIG");
        ASSERT_TRUE(request.metaData);
        EXPECT_TRUE(request.metaData->empty());
    }
}

// The request outlives the filter that made it. Its late answer must not touch the destroyed
// object, which shows as no write and no counter.
TEST_F(FilterTest, ADownloadAnsweringAfterTheFilterIsGoneIsIgnored) {
    auto filter = makeFilter();
    filter.reset();
    downloads->respond(config(1, {rule(1, 1)}));
    VornTest::drainAll();
    EXPECT_EQ(files->writeCount(), 0);
    EXPECT_TRUE(bridge->counters().empty());
}

TEST_F(FilterTest, ASaveRequestedWhileOneRunsIsDropped) {
    auto filter = makeFilter();
    // The closed gate holds the write on the I/O pool, which keeps the save running while the test
    // makes more calls.
    files->closeGate();
    downloads->respond(config(1, {rule(1, 1)}));  // saves once, after the report events
    // With the gate closed the write can start but not finish, so the test polls for its start.
    // Without this wait the calls below might come before the save is under way.
    ASSERT_TRUE(VornTest::pollUntil([&] { return files->writesStarted() >= 1; }));
    ASSERT_EQ(files->writesStarted(), 1);
    EXPECT_TRUE(filter->isSavingFilterData());

    filter->updateCountry("DE");  // the report was just sent: only the country changes
    // This request is dropped, not queued, because a save is still running.
    filter->saveTrFilterData();
    files->openGate();
    VornTest::drainAll();
    EXPECT_EQ(files->writeCount(), 1);
    // The running save wrote the state as it was before the country changed, so the file still has
    // an empty country. A change made during a save reaches the file only with a later save.
    EXPECT_EQ(json::parse(*files->content(kStateFile))["country"], "");
    EXPECT_FALSE(filter->isSavingFilterData());

    filter->saveTrFilterData();
    VornTest::drainAll();
    EXPECT_EQ(files->writeCount(), 2);
    EXPECT_EQ(json::parse(*files->content(kStateFile))["country"], "DE");
}

TEST_F(FilterTest, AFailedWriteIsReportedAndTheNextSaveWrites) {
    auto filter = makeFilter();
    downloads->respond(config(1, {rule(1, 1)}));
    VornTest::drainAll();
    // The count is taken before writes begin to fail. A failed write does not raise it, so the
    // later success must add exactly one.
    const int writes = files->writeCount();

    files->failWrites(true);
    filter->saveTrFilterData();
    VornTest::drainAll();
    EXPECT_TRUE(
        logged("Exception when writing Tracking Filter in file in coroutine. std::runtime_error: disk full"));
    EXPECT_EQ(bridge->exceptions(), std::vector<std::string>{"std::runtime_error: disk full"});
    EXPECT_FALSE(filter->isSavingFilterData());
    EXPECT_EQ(files->writeCount(), writes);

    files->failWrites(false);
    // This works only because the failed save has cleared its flag; the second save needs no new
    // filter.
    filter->saveTrFilterData();
    VornTest::drainAll();
    EXPECT_EQ(files->writeCount(), writes + 1);
}
