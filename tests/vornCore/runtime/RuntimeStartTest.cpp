// Start-up with and without a stored copy, restarts, and the facade's life cycle.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "RuntimeTest.h"
#include "TestFiles.h"
#include "core/utils/downloadManager/DownloadManager.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/runtimeHandler/RuntimeConstants.h"
#include "core/vitals/runtimeHandler/RuntimeManager.h"
#include "dispatch/Executors.h"

using VornTest::kLoad;
using VornTest::kSaved;
using VornTest::mapCall;
using VornTest::RuntimeTest;

namespace {

// The stored copy has stamp 100 and the server's document 300, so a download is newer, and the
// value of "s" shows which of the two answered.
const std::string kStored = R"({"lu":"100","r":"s,stored","lastRuntimeUpdateAt":"100"})";
const std::string kServerDoc = R"({"lu":"300","r":"s,server"})";
// The state file after kServerDoc was applied: the same document with its stamp appended.
const std::string kServerStored = R"({"lu":"300","r":"s,server","lastRuntimeUpdateAt":"300"})";
// Differs from kGame only by the segment 7, under which the test puts a document of its own with
// stamp 400.
const std::string kClientPath = "/misc_web_server/configs/staging/runtimes/testgame/7/current/config.json";

// The calls one applied document causes. A start that uses the file and then downloads makes both
// groups, the stored one first.
const std::vector<std::string> kFromStored = {mapCall(R"({"s":"stored"})", "100"), kLoad, kSaved};
const std::vector<std::string> kFromServer = {mapCall(R"({"s":"server"})", "300"), kLoad, kSaved};

// Takes `a` by value and extends the copy, so the shared constants stay as they are.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct StartCase {
    const char* name;
    std::optional<std::string> file;  // the state file at start; nullopt: none
    // A negative age puts the file's time in the future. Unused when there is no file.
    int64_t ageSeconds;
    std::string config;
    std::optional<std::string> downloadPath;  // the path fetched; nullopt: no download
    std::vector<std::string> calls;
    // Empty stands for a missing key, as after a copy that did not decode.
    std::string value;  // getRawRuntimeString("s") afterwards
};

// Only the JSON boolean true lets a fresh copy suffice. With false, no value or the text "true",
// the start downloads as well.
const std::string kSync = R"({"attemptSync":true})";
const std::string kGame = "/misc_web_server/configs/staging/runtimes/testgame/current/config.json";

// The age limit is inclusive: at 599 s the copy suffices, at 600 s a download follows. A file from
// the future has a negative age and counts as fresh, and an empty file counts as none. An old copy
// is still applied first, so the game has settings before the newer document arrives.
const std::vector<StartCase> kStarts = {
    {"no file", std::nullopt, 0, kSync, kGame, kFromServer, "server"},
    {"empty file", "", 10, kSync, kGame, kFromServer, "server"},
    {"fresh file", kStored, 100, kSync, std::nullopt, kFromStored, "stored"},
    {"599 s old", kStored, 599, kSync, std::nullopt, kFromStored, "stored"},
    {"600 s old", kStored, 600, kSync, kGame, joined(kFromStored, kFromServer), "server"},
    {"modified in the future", kStored, -3600, kSync, std::nullopt, kFromStored, "stored"},
    {"fresh, attemptSync false", kStored, 10, R"({"attemptSync":false})", kGame,
     joined(kFromStored, kFromServer), "server"},
    {"fresh, attemptSync absent", kStored, 10, "{}", kGame, joined(kFromStored, kFromServer), "server"},
    {"fresh, attemptSync the text true", kStored, 10, R"({"attemptSync":"true"})", kGame,
     joined(kFromStored, kFromServer), "server"},
    {"client level",
     std::nullopt,
     0,
     R"({"attemptSync":true,"shouldEnableClientLevelRuntimes":true})",
     kClientPath,
     {mapCall(R"({"s":"client"})", "400"), kLoad, kSaved},
     "client"},
    {"client level the text true", std::nullopt, 0,
     R"({"attemptSync":true,"shouldEnableClientLevelRuntimes":"true"})", kGame, kFromServer, "server"},
    // A stored copy that does not decode still counts as applied: no settings, stamp 0.
    {"undecodable fresh file", "{broken", 10, kSync, std::nullopt, {mapCall("{}", "0"), kLoad, kSaved}, ""},
};

}  // namespace

// Both documents stay available for the whole table, so the requested path shows whether the
// game's or the client's one was chosen.
TEST_F(RuntimeTest, StartsFromNoFileAFreshFileOrAnOldFile) {
    publish(kServerDoc);
    server.putRuntimeDocument("staging", "testgame", R"({"lu":"400","r":"s,client"})", "7");
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave a state file behind, and the later "client level" case, which must
        // start without one, would pick it up.
        std::filesystem::remove(stateFilePath());
        if (c.file) writeStateFile(*c.file, c.ageSeconds);
        // Cleared before start(), since the request under test is sent during it.
        server.clearRequests();
        sink->clear();

        auto plugin = start(c.config);

        std::vector<std::string> paths;
        for (const auto& r : server.requests()) paths.push_back(r.path);
        EXPECT_EQ(paths,
                  c.downloadPath ? std::vector<std::string>{*c.downloadPath} : std::vector<std::string>{});
        EXPECT_EQ(sink->calls(), c.calls);
        EXPECT_EQ(plugin->getRawRuntimeString("s").value_or(""), c.value);
        const auto manager = plugin->runtimeManagerObj();
        // This depends on the file's presence and age, not on attemptSync: a fresh copy with
        // attemptSync false is followed by a download although the flag stays false.
        EXPECT_EQ(manager->canCallFetchFromServer(), !c.file || c.file->empty() || c.ageSeconds >= 600);
        EXPECT_TRUE(manager->moduleInitialised());
        EXPECT_TRUE(manager->localDataAvailable());
        // After a download the file must hold the new document in place of the old copy.
        if (c.downloadPath) {
            EXPECT_EQ(stateFile(), c.value == "client"
                                       ? R"({"lu":"400","r":"s,client","lastRuntimeUpdateAt":"400"})"
                                       : kServerStored);
        }
    }
}

// Unlike a fetch that brings an older document, which still sends the load and save calls, a
// failed first download sends no call at all, and no state file is created.
TEST_F(RuntimeTest, AStartWhoseDownloadFailsSendsNothing) {
    // Nothing published: the server answers 404, the downloader hands over "".
    auto plugin = start();
    EXPECT_EQ(downloads(), 1u);
    EXPECT_TRUE(sink->calls().empty());
    EXPECT_TRUE(log.contains("[Vorn>vorn.runtimes] => error in downloading runtime data"));
    EXPECT_TRUE(log.contains("[Vorn>vorn.runtimes] => Can Call Fetch From Server load: true"));
    const auto manager = plugin->runtimeManagerObj();
    EXPECT_FALSE(manager->localDataAvailable());
    EXPECT_EQ(stateFile(), std::nullopt);
    EXPECT_EQ(plugin->getRawRuntimeString("s"), std::nullopt);
}

// The line shows the file's time and the current time in milliseconds, then the age in seconds:
// (1700000000000 - 1699999900000) / 1000 = 100. It ends in false because 100 is below the interval
// of 600. The exact text needs a clock that stands still during the test.
TEST_F(RuntimeTest, TheAgeCheckIsLoggedAgainstTheClock) {
    writeStateFile(kStored, 100);
    auto plugin = start();
    EXPECT_TRUE(
        log.contains("[Vorn>vorn.runtimes] => Duration Check For File load: 1699999900000 : "
                     "1700000000000 : 100 : false"));
    EXPECT_TRUE(log.contains("[Vorn>vorn.runtimes] => initialiseModule Done"));
}

// After two downloads memory and file differ: the map merges both documents, while the file holds
// the last one alone. The restart shows the difference.
TEST_F(RuntimeTest, ARestartKeepsTheAppliedSettings) {
    publish(R"({"lu":"200","r":"a,1;b,2"})");
    auto plugin = start();
    publish(R"({"lu":"300","r":"b,3"})");
    plugin->fetchNewRuntimeFile(INT32_MAX);
    VornTest::drainAll();
    EXPECT_EQ(plugin->getRawRuntimeString("a"), std::optional<std::string>("1"));
    EXPECT_EQ(plugin->getRawRuntimeString("b"), std::optional<std::string>("3"));
    const std::string stored = stateFile().value_or("");
    EXPECT_EQ(stored, R"({"lu":"300","r":"b,3","lastRuntimeUpdateAt":"300"})");
    // Ends the first plug-in, so its merged map cannot answer after the restart.
    plugin.reset();

    // The next start finds the server gone and a fresh copy: the stored document alone answers. It
    // holds only the last applied document, so "a", which only the earlier one carried, is gone.
    server.stop();
    // Written again to set its age: at 30 s the copy is fresh and the stopped server is not
    // needed.
    writeStateFile(stored, 30);
    sink->clear();
    auto restarted = start();
    EXPECT_EQ(restarted->getRawRuntimeString("b"), std::optional<std::string>("3"));
    EXPECT_EQ(restarted->getRawRuntimeString("a"), std::nullopt);
    EXPECT_EQ(restarted->runtimeManagerObj()->lastRuntimeUpdateAt(), 300);
    EXPECT_EQ(sink->calls(), (std::vector<std::string>{mapCall(R"({"b":"3"})", "300"), kLoad, kSaved}));

    // And an old copy with the server gone: the download fails, the stored settings stay.
    writeStateFile(stored, 3600);
    auto again = start();
    EXPECT_EQ(again->getRawRuntimeString("b"), std::optional<std::string>("3"));
    // A failed download must leave the file untouched, not empty it.
    EXPECT_EQ(stateFile(), stored);
}

// A document arriving during a save is merged and sent to the sink, but its own write is dropped
// rather than queued. The map therefore ends at stamp 300 and the file at 200.
TEST_F(RuntimeTest, ADownloadArrivingWhileTheStateFileIsWrittenIsMergedButNotStored) {
    useGatedFiles();
    publish(R"({"lu":"200","r":"a,1"})");
    startCore("vorn_staging", "g1", "7");
    // Closed before initialiseModule, whose download leads to the first write; with the gate open
    // that write could end before the second document arrives.
    files->closeGate();
    VornCore::RuntimeManagerPlugin plugin;
    plugin.initialiseCallbacks(sink);
    plugin.initialiseModule(nlohmann::ordered_json{{"attemptSync", true}}, "");
    // From here a save is surely in progress. Publishing the second document earlier could let the
    // first download pick it up.
    VornTest::runMainUntil([&] { return files->writesWaiting() == 1; });

    publish(R"({"lu":"300","r":"a,2"})");
    plugin.fetchNewRuntimeFile(INT32_MAX);
    // Waits for one condition, because waiting for all work to end could not succeed while the
    // write is held.
    VornTest::runMainUntil(
        [&] { return plugin.getRawRuntimeString("a") == std::optional<std::string>("2"); });
    // The download's task has ended: only the held write is left on the pools.
    VornTest::runMainUntil([&] { return VornPlatform::Executors::pendingPoolTasks() == 1; });
    EXPECT_TRUE(log.contains("[Vorn>vorn.runtimes] => storeDownloadedFile saveInProgress true"));
    EXPECT_TRUE(plugin.runtimeManagerObj()->saveInProgress());
    files->openGate();
    VornTest::drainAll();

    EXPECT_FALSE(plugin.runtimeManagerObj()->saveInProgress());
    EXPECT_EQ(stateFile(),
              std::optional<std::string>(R"({"lu":"200","r":"a,1","lastRuntimeUpdateAt":"200"})"));
    // Two documents were applied but only one kSaved is sent: it belongs to the held write and so
    // comes last. The dropped one sends none.
    EXPECT_EQ(sink->calls(), (std::vector<std::string>{mapCall(R"({"a":"1"})", "200"), kLoad,
                                                       mapCall(R"({"a":"2"})", "300"), kLoad, kSaved}));
    EXPECT_TRUE(log.contains(
        "[Vorn>vorn.runtimes] => storeDownloadedFile Done localDataAvailable true : saveInProgress false"));
}

// A payload looks for its sink when it runs on the main queue, not when it is posted, so the test
// changes the sink between posting and draining. The stored copy is fresh, so no download adds
// payloads of its own.
TEST_F(RuntimeTest, PayloadsGoToTheSinkRegisteredWhenTheyAreDelivered) {
    writeStateFile(kStored, 10);
    startCore("vorn_staging", "g1", "7");
    VornCore::RuntimeManagerPlugin plugin;

    // Before initialiseModule a retry sends nothing.
    plugin.initialiseCallbacks(sink);
    plugin.retryLoadRuntimeOnBridge();
    VornTest::drainAll();
    EXPECT_TRUE(sink->calls().empty());

    // The sink goes away after the payloads were posted and before they run: none reaches it.
    plugin.initialiseModule(nlohmann::ordered_json{{"attemptSync", true}}, "");
    plugin.initialiseCallbacks(nullptr);
    VornTest::drainAll();
    EXPECT_TRUE(sink->calls().empty());

    // Without a sink the map is not sent, and the error line says so.
    log.clear();
    plugin.retryLoadRuntimeOnBridge();
    // Logged within the call, before the queue is drained: the sink is checked when sending as
    // well as on delivery.
    EXPECT_TRUE(log.contains(
        "[Vorn>vorn.runtimes] => Not able to sendRuntimeMapToBridge since callbacks are not registered"));

    // A sink registered later asks for the map again.
    plugin.initialiseCallbacks(sink);
    plugin.retryLoadRuntimeOnBridge();
    VornTest::drainAll();
    // A retry sends the map alone, without the load and save calls that follow an applied
    // document.
    EXPECT_EQ(sink->calls(), (std::vector<std::string>{mapCall(R"({"s":"stored"})", "100")}));
}

// A plug-in lacking its services, and later its manager, must turn each call into a log line
// without throwing.
TEST_F(RuntimeTest, WithoutItsServicesEveryOperationOnlyLogs) {
    // No entry object: nothing is bound in the service locator.
    VornCore::RuntimeManagerPlugin plugin;
    const auto manager = plugin.runtimeManagerObj();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->isInitialised());
    // Drops whatever construction logged, so the count below covers just the calls that follow.
    log.clear();
    plugin.initialiseCallbacks(sink);
    plugin.initialiseModule(nlohmann::ordered_json{{"attemptSync", true}}, "");
    plugin.fetchNewRuntimeFile(5);
    EXPECT_EQ(plugin.getRawRuntimeString("s"), std::nullopt);
    plugin.retryLoadRuntimeOnBridge();
    VornTest::drainAll();
    // One line for each of the five calls: initialiseCallbacks, initialiseModule,
    // fetchNewRuntimeFile, getRawRuntimeString and retryLoadRuntimeOnBridge.
    EXPECT_EQ(log.matching("skipped: the runtime module has no file or download manager").size(), 5u);
    EXPECT_TRUE(sink->calls().empty());
    EXPECT_FALSE(manager->moduleInitialised());

    // A facade whose manager the host removed.
    plugin.setRuntimeManagerObj(nullptr);
    log.clear();
    plugin.initialiseModule(nlohmann::ordered_json::object(), "");
    EXPECT_EQ(plugin.getRawRuntimeString("s"), std::nullopt);
    // Two calls, initialiseModule and getRawRuntimeString, give two lines. The message differs
    // from the one above because here the manager itself is absent.
    EXPECT_EQ(log.matching("skipped: the runtime plug-in has no runtime manager").size(), 2u);
}

// The interval is reached through static functions and so is shared by whatever runs in the
// process. It must be loaded before start(), which compares the file's age with it.
TEST_F(RuntimeTest, TheFetchIntervalIsShorterOnlyAfterAStagingLoad) {
    EXPECT_EQ(VornCore::RuntimeConstants::RUNTIME_FETCH_INTERVAL(), 600);
    VornCore::RuntimeConstants::load("vorn_prod");
    EXPECT_EQ(VornCore::RuntimeConstants::RUNTIME_FETCH_INTERVAL(), 600);
    VornCore::RuntimeConstants::load("vorn_staging");
    EXPECT_EQ(VornCore::RuntimeConstants::RUNTIME_FETCH_INTERVAL(), 60);

    // With 60 s in force, a 100 s old copy is old.
    publish(kServerDoc);
    writeStateFile(kStored, 100);
    auto plugin = start();
    // 100 s lies under 600 but over 60, so the copy that the "fresh file" case above uses without
    // a download now causes one.
    EXPECT_EQ(downloads(), 1u);
    EXPECT_EQ(plugin->getRawRuntimeString("s"), std::optional<std::string>("server"));
}

// A failed read is logged once and the module goes on as if there were no copy.
TEST_F(RuntimeTest, AStateFileThatCannotBeReadCountsAsMissing) {
    // The services are bound but there is no entry object, so the state file has no name.
    VornCore::DependencyProvider::bindInstanceAsSingle<VornCore::IFileManager>(
        std::make_shared<VornCore::FileManager>());
    // With no file or download manager bound the module would skip its operations and not reach
    // the read at all.
    VornCore::DependencyProvider::bindInstanceAsSingle<VornCore::IDownloadManager>(
        std::make_shared<VornCore::DownloadManager>());
    VornCore::RuntimeManagerPlugin plugin;
    plugin.initialiseCallbacks(sink);
    plugin.initialiseModule(nlohmann::ordered_json{{"attemptSync", true}}, "");
    VornTest::drainAll();

    const auto manager = plugin.runtimeManagerObj();
    // True says that a fetch is due, not that one was sent: the download count below stays 0, and
    // the module still ends up initialised.
    EXPECT_TRUE(manager->canCallFetchFromServer());
    EXPECT_TRUE(manager->moduleInitialised());
    EXPECT_FALSE(manager->localDataAvailable());
    EXPECT_EQ(log.matching("Error while reading runtime data in load: ").size(), 1u);
    EXPECT_EQ(downloads(), 0u);
    EXPECT_TRUE(sink->calls().empty());
}

// A state file that is there but damaged is logged, reported and set aside before the download
// takes its place; one that cannot be written is reported, and the game is told no copy is kept.
TEST_F(RuntimeTest, ADamagedOrUnwritableStateFileIsReportedAndKept) {
    namespace fs = std::filesystem;
    // The call reports "s" true even when the write failed; only localDataAvailable tells the game
    // that no copy is kept.
    const std::string notSaved = R"(postRuntimeSave {"s":true,"d":{"localDataAvailable":false}})";
    struct Case {
        std::string name;
        // Puts the damaged state in place. The cases that use writeStateFile ignore the path, as
        // that helper needs none.
        std::function<void(const std::string& path)> make;
        std::string line;                   // the module's error line
        // nullopt: no copy is set aside.
        std::optional<std::string> keptAs;  // the word of the kept copy's name
        std::string lastCall;
        // Whether the download could replace the file. It also decides the number of reports: one
        // for the damage, two when the write fails as well.
        bool written;
    };
    // The directory defeats both reading and writing. The byte E9 fails at reading, so the file
    // counts as missing and a download follows even at age 0. "[1]" is read but fails at decoding,
    // where a fresh copy would count as applied with no settings; its age of 1000 s is what brings
    // the download.
    const std::vector<Case> cases = {
        {"a directory in place of the file", [](const std::string& p) { fs::create_directories(p); },
         "Error while reading runtime data in load: std::system_error: cannot read ", std::nullopt, notSaved,
         false},
        {"one invalid UTF-8 byte", [this](const std::string&) { writeStateFile("{\"lu\":\"1\xE9\"}", 0); },
         "Error while reading runtime data in load: std::runtime_error: ", "unreadable-", kSaved, true},
        // Old, so that a download follows.
        {"not a map of texts", [this](const std::string&) { writeStateFile("[1]", 1000); },
         "Error while decoding runtime JSON into map in loadDataIntoRuntime: ", "undecodable-", kSaved, true},
    };
    publish(kServerDoc);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all also clears the directory that the first case leaves behind.
        fs::remove_all(stateFilePath());
        c.make(stateFilePath());
        // Read before start(), which may replace the file, so that the copy set aside can be
        // compared with it.
        const std::string original = VornTest::readFile(stateFilePath());
        sink->clear();
        log.clear();
        const size_t reports = bridge->exceptions().size();
        auto plugin = start();

        EXPECT_EQ(log.matching(c.line).size(), 1u);
        // back() on an empty vector is undefined, so the test must stop here if no call arrived.
        ASSERT_FALSE(sink->calls().empty());
        EXPECT_EQ(sink->calls().back(), c.lastCall);
        // The download is applied in memory in each case, even where it could not be written.
        EXPECT_EQ(plugin->getRawRuntimeString("s"), std::optional<std::string>("server"));
        std::vector<std::string> kept;
        for (const auto& e : fs::directory_iterator(fs::path(stateFilePath()).parent_path())) {
            const std::string name = e.path().filename().string();
            // A copy set aside lies beside the state file, under its name plus a dot and the
            // reason word. The dot keeps the state file itself from matching.
            const std::string prefix = fs::path(stateFilePath()).filename().string() + ".";
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (name.rfind(prefix, 0) == 0) {
                kept.push_back(name.substr(prefix.size()));
                EXPECT_EQ(VornTest::readFile(e.path().string()), original);
                // Removed so that the next case counts only its own copies.
                fs::remove(e.path());
            }
        }
        if (c.keptAs) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].rfind(*c.keptAs, 0), 0u) << kept[0];
        } else {
            EXPECT_TRUE(kept.empty());
        }
        if (c.written) {
            EXPECT_EQ(stateFile(), kServerStored);
            EXPECT_EQ(bridge->exceptions().size(), reports + 1);  // the damaged file
        } else {
            // A failed write logs its own error in place of the line that ends a successful store.
            EXPECT_EQ(log.matching("Exception when writing Runtime in file in coroutine. ").size(), 1u);
            EXPECT_TRUE(log.matching("storeDownloadedFile Done").empty());
            EXPECT_EQ(bridge->exceptions().size(), reports + 2);  // the read and the write
        }
    }
}
