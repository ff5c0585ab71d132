/*
 * Runs the download manager against a loopback HTTP server and checks three results of a fetch:
 * what the callback gets, what copy lies under the Documents folder and which requests reached the
 * server. The fixture's Delivery records the callback, which arrives on the main thread, so a test
 * must run the main queue to see it. Tests that expect a callback wait for the call count to rise;
 * tests that expect none drain all work and then check that the count is still zero. Failures show
 * up as an empty content with no copy, or as a log line with no callback at all.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "LoopbackServer.h"
#include "SdkTest.h"
#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
#include "core/configProvider/VornSettings.h"
#include "core/utils/downloadManager/DownloadManager.h"
#include "core/vitals/requestHandler/HttpSession.h"
#include "dispatch/MainQueue.h"
#include "network/NetworkSettings.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using VornCore::MetaData;
using VornTest::LoopbackServer;
using VornTest::ServerFault;

namespace {

// What the download callback saw.
struct Delivery {
    // The callback writes on the main thread while a worker may be asking for the count, as in the
    // test of the blocking form, so both take this lock.
    std::mutex mutex;
    int calls = 0;
    std::string content;
    MetaData metaData;
    bool onMainThread = false;

    // The lambda holds a bare pointer to this Delivery, which must therefore outlive every
    // download started with it.
    VornCore::IDownloadManager::Callback callback() {
        return [this](const std::string& c, const MetaData& m) {
            std::lock_guard lock(mutex);
            ++calls;
            content = c;
            metaData = m;
            onMainThread = VornPlatform::MainQueue::shared().isMainThread();
        };
    }
    // Reads under the lock, so it can be polled while a download is running. The tests read the
    // other fields directly, but only once the callback has been waited for.
    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class DownloadTest : public VornTest::SdkTest {
  protected:
    // Dereferences documents() without a check, so it may be called only while the Documents
    // folder is available.
    std::string copyPath(const std::string& dir, const std::string& name) {
        return *VornPlatform::AppDirectories::documents() + "/" + dir + "/" + name;
    }
    // Downloads `url` into QVRuntime/QVRuntime.json and waits for the callback.
    void fetchAndWait(const std::string& url) {
        downloader.fetchFile(url, "QVRuntime.json", "QVRuntime", delivery.callback(), meta);
        // The wait ends as soon as the count is above zero. A test that fetches twice must set
        // delivery.calls back to 0 first, or the second wait returns at once with the first
        // result.
        VornTest::runMainUntil([&] { return delivery.count() > 0; });
        // Lets whatever is still queued run, so that a second callback would be counted before a
        // test checks for exactly one.
        VornTest::drainAll();
    }

    LoopbackServer server;
    VornCore::DownloadManager downloader;
    Delivery delivery;
    // Held by shared pointer so that tests can compare addresses and see that the same map comes
    // back, not an equal one.
    MetaData meta =
        std::make_shared<VornCore::MetaDataMap>(VornCore::MetaDataMap{{"module", std::string("runtime")}});
};

}  // namespace

TEST_F(DownloadTest, FetchesKeepsACopyAndCallsBackOnTheMainThreadWithTheCallersMetadata) {
    server.putFile("configs/prod/runtimes/testgame/current/config.json", "{\"k\":\"v\"}");
    fetchAndWait(server.url("/configs/prod/runtimes/testgame/current/config.json"));

    EXPECT_EQ(delivery.calls, 1);
    EXPECT_EQ(delivery.content, "{\"k\":\"v\"}");
    EXPECT_EQ(delivery.metaData.get(), meta.get()) << "the very map the caller passed";
    EXPECT_TRUE(delivery.onMainThread);
    EXPECT_EQ(VornTest::readFile(copyPath("QVRuntime", "QVRuntime.json")), "{\"k\":\"v\"}");
    // ASSERT stops the test here on a wrong count, since the next line indexes the list.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(DownloadTest, AShorterDownloadReplacesTheWholeCopy) {
    // The first body is 4000 bytes and the second 5. Writing over the old copy without truncating
    // it would leave 3995 letters L after "short".
    server.putFile("c.json", std::string(4000, 'L'));
    fetchAndWait(server.url("/c.json"));
    server.putFile("c.json", "short");
    delivery.calls = 0;
    fetchAndWait(server.url("/c.json"));
    EXPECT_EQ(delivery.content, "short");
    EXPECT_EQ(VornTest::readFile(copyPath("QVRuntime", "QVRuntime.json")), "short");
}

// Every kind of reply: what the callback gets and what the copy holds (nullopt: no copy written).
TEST_F(DownloadTest, RepliesOfEveryKind) {
    struct Case {
        std::string name;
        ServerFault fault;
        std::string path;
        std::string expectedContent;
        std::optional<std::string> expectedCopy;
    };
    server.putFile("ok.json", "{}");
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and nothing follows it here, so the text
    // is not valid.
    server.putFile("latin1.json", "caf\xE9");
    const std::vector<Case> cases = {
        {"status 500 is not examined", ServerFault::Status500, "/ok.json", "Internal Server Error",
         "Internal Server Error"},
        {"a garbage body is handed on", ServerFault::GarbageBody, "/ok.json", "}{<html>garbage",
         "}{<html>garbage"},
        {"a missing file gives its empty 404 body", ServerFault::None, "/missing.json", "", ""},
        {"bytes that are not UTF-8 are kept but called back empty", ServerFault::None, "/latin1.json", "",
         "caf\xE9"},
        {"a dropped connection is a failed fetch", ServerFault::DropConnection, "/ok.json", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Without this the copy from the case before would still be there, and the dropped
        // connection could not show that it wrote none. The error_code form reports a failure
        // without throwing.
        fs::remove(copyPath("QVRuntime", "QVRuntime.json"), ec);
        server.setFault(c.fault);
        delivery.calls = 0;
        fetchAndWait(server.url(c.path));
        EXPECT_EQ(delivery.calls, 1);
        EXPECT_EQ(delivery.content, c.expectedContent);
        EXPECT_EQ(delivery.metaData.get(), meta.get());
        // Empty content alone does not tell an empty reply from a failed fetch. The copy does: the
        // 404 case expects an empty one, the dropped connection no file.
        if (c.expectedCopy) {
            EXPECT_EQ(VornTest::readFile(copyPath("QVRuntime", "QVRuntime.json")), *c.expectedCopy);
        } else {
            EXPECT_FALSE(fs::exists(copyPath("QVRuntime", "QVRuntime.json")));
        }
    }
}

TEST_F(DownloadTest, ARefusedConnectionCallsBackEmptyOnTheMainThread) {
    // The URL is built while the server is up; stopping it afterwards leaves a well-formed address
    // at which nothing listens.
    const std::string url = server.url("/x.json");
    server.stop();
    fetchAndWait(url);
    EXPECT_EQ(delivery.content, "");
    EXPECT_TRUE(delivery.onMainThread);
    EXPECT_FALSE(fs::exists(copyPath("QVRuntime", "QVRuntime.json")));
}

TEST_F(DownloadTest, AStalledServerTimesOutAsAFailedFetch) {
    VornCore::HttpSession::setTimeouts(2s, 300ms);
    server.putFile("slow.json", "{}");
    server.setFault(ServerFault::SlowReply, 5s);
    auto start = std::chrono::steady_clock::now();
    fetchAndWait(server.url("/slow.json"));
    EXPECT_EQ(delivery.content, "");
    // Waiting for the reply would take the full 5 s. The bound of 3 s lies above both limits
    // together, 2.3 s, and still well below that delay.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(DownloadTest, WithTheNetworkCheckFailingNothingIsFetchedAndNothingCalledBack) {
    VornPlatform::NetworkSettings::setAllowsCellularAccess(false);
    server.putFile("c.json", "{}");
    downloader.fetchFile(server.url("/c.json"), "f.json", "D", delivery.callback(), meta);
    // The blocking form returns only after a main-thread callback has run, so it gets a thread of
    // its own. Joining without running the main queue works only because no callback is made here;
    // with one, the join would never end.
    std::thread worker(
        [&] { downloader.fetchJsonFile(server.url("/c.json"), "f.json", "D", delivery.callback(), meta); });
    worker.join();
    VornTest::drainAll();
    EXPECT_EQ(delivery.count(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DownloadTest, DownloadsThatCannotStartEndWithoutACallbackAndAreLogged) {
    struct Case {
        std::string url;
        bool documents;
        std::string logLine;
    };
    // The log lines name fetchJsonFile although the test calls fetchFile, because the one goes
    // through the other. The last row has a usable URL and fails on the missing folder alone,
    // still before a request is sent.
    const std::vector<Case> cases = {
        {"not a url", true,
         "[Vorn>vorn.downloadManager] => fetchJsonFile : std::invalid_argument: Invalid URL: not a url"},
        {"ftp://127.0.0.1/x", true,
         "[Vorn>vorn.downloadManager] => fetchJsonFile : std::invalid_argument: Invalid URL: "
         "ftp://127.0.0.1/x"},
        {server.url("/c.json"), false,
         "[Vorn>vorn.downloadManager] => fetchJsonFile : std::runtime_error: Failed to resolve directory "
         "path"},
    };
    for (const auto& c : cases) {
        log.clear();
        VornPlatform::AppDirectories::setDocumentsAvailable(c.documents);
        downloader.fetchFile(c.url, "f.json", "D", delivery.callback(), meta);
        // Drains instead of waiting for the callback, which does not come in any of these cases.
        VornTest::drainAll();
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
    }
    EXPECT_EQ(delivery.count(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DownloadTest, TheBlockingFormReturnsOnlyAfterTheCallbackHasRunOnTheMainThread) {
    server.putFile("c.json", "body");
    std::atomic<bool> returned{false};
    // Starts at -1 so that "has not returned yet" differs from 0, which would mean that the call
    // returned before its callback ran.
    std::atomic<int> callsSeenAtReturn{-1};
    std::thread worker([&] {
        downloader.fetchJsonFile(server.url("/c.json"), "c.json", "Dir", delivery.callback(), meta);
        // Stored before the flag is set: once the main thread sees returned as true, the count is
        // in place.
        callsSeenAtReturn = delivery.count();
        returned = true;
    });
    // The worker is blocked until the main thread has run the callback, so joining before this
    // wait would deadlock.
    VornTest::runMainUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_EQ(callsSeenAtReturn, 1);
    EXPECT_TRUE(delivery.onMainThread);
    EXPECT_EQ(delivery.content, "body");
}

// --- Hostile servers and names that would leave the Documents folder. ---

TEST_F(DownloadTest, ADownloadPastTheDecodedSizeLimitIsAFailedFetchAndLeavesNoCopy) {
    // The limit is 1 << 20, or 1,048,576 bytes. The plain body goes one byte past it, which tests
    // the edge; the gzip row asks for 64 times as much.
    VornCore::VornSettings::setMaxResponseBytes(1 << 20);
    struct Case {
        std::string name;
        VornTest::HostileReply reply;
        size_t bytes;
    };
    const std::vector<Case> cases = {
        {"a plain body", VornTest::HostileReply::HugeBody, (1 << 20) + 1},
        {"a gzip body", VornTest::HostileReply::GzipBomb, size_t{64} << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delivery.calls = 0;
        server.setHostile(c.reply, c.bytes);
        fetchAndWait(server.url("/big.json"));
        EXPECT_EQ(delivery.calls, 1);
        EXPECT_EQ(delivery.content, "");
        EXPECT_FALSE(fs::exists(copyPath("QVRuntime", "QVRuntime.json")));
    }
}

TEST_F(DownloadTest, ADownloadFollowsAtMostFiveRedirectsToAnyHost) {
    // A second loopback server plays the other host, with its own files, so the body that comes
    // back tells which of the two answered.
    LoopbackServer other;
    other.putFile("moved.json", "{\"moved\":true}");
    server.putFile("here.json", "{\"here\":true}");
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string expected;
    };
    // The last two rows mark the limit from both sides: the fifth redirect is still followed,
    // while a sixth turns the fetch into a failed one with empty content. The arrangements are
    // lambdas because they must run inside the loop, after the redirect of the previous case has
    // been cleared.
    const std::vector<Case> cases = {
        {"to another host", [&] { server.redirectTo(other.url("/moved.json"), 1); }, "{\"moved\":true}"},
        {"five hops", [&] { server.redirectTo("/here.json", 5); }, "{\"here\":true}"},
        {"six hops are too many", [&] { server.redirectTo("/here.json", 6); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delivery.calls = 0;
        c.arrange();
        fetchAndWait(server.url("/start.json"));
        EXPECT_EQ(delivery.content, c.expected);
        server.redirectTo("", 0);
    }
}

TEST_F(DownloadTest, NamesThatWouldLeaveTheDocumentsFolderAreRefusedAndNothingIsWritten) {
    server.putFile("c.json", "{}");
    const std::string documents = *VornPlatform::AppDirectories::documents();
    // An empty folder beside the Documents tree, named by its full path in the first two rows. The
    // check after the loop that it is still empty shows that neither wrote there.
    const std::string outside = VornTest::makeTempDir("vorn-outside");
    struct Case {
        std::string directory;
        std::string fileName;
        std::string refusedName;  // "" when the names are accepted
    };
    // A name is refused when it is absolute or when one of its path components is "..", even if
    // the path would end up inside the folder, as "sub/.." does. Two dots within a longer
    // component, as in "a..b" or "..x.json", are accepted, and so is a single "." component.
    const std::vector<Case> cases = {
        {outside, "abs.json", "the directory \"" + outside + "\""},
        {"QVRuntime", outside + "/abs.json", "the file name \"" + outside + "/abs.json\""},
        {"..", "up.json", "the directory \"..\""},
        {"QVRuntime/../../..", "up.json", "the directory \"QVRuntime/../../..\""},
        {"QVRuntime", "../../up.json", "the file name \"../../up.json\""},
        {"QVRuntime", "sub/..", "the file name \"sub/..\""},
        {"a..b/.hidden", "x..json", ""},
        {"QVRuntime/./inner", "..x.json", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory + " + " + c.fileName);
        log.clear();
        // The request count is checked for each refused case, so requests from earlier cases must
        // not linger.
        server.clearRequests();
        delivery.calls = 0;
        downloader.fetchFile(server.url("/c.json"), c.fileName, c.directory, delivery.callback(), meta);
        if (c.refusedName.empty()) {
            VornTest::runMainUntil([&] { return delivery.count() > 0; });
            VornTest::drainAll();
            EXPECT_EQ(VornTest::readFile(documents + "/" + c.directory + "/" + c.fileName), "{}");
            continue;
        }
        VornTest::drainAll();
        EXPECT_EQ(delivery.count(), 0);
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_EQ(log.lines(), std::vector<std::string>{
                                   "[Vorn>vorn.downloadManager] => fetchJsonFile : "
                                   "std::invalid_argument: " +
                                   c.refusedName + " is refused: it must be relative and hold no \"..\""});
    }
    EXPECT_TRUE(fs::is_empty(outside));
    // These are the places where the refused names would have landed. ".." and "../../up.json"
    // under QVRuntime both lead to the parent of Documents, and "QVRuntime/../../.." leads one
    // level higher.
    const fs::path root = fs::path(documents).parent_path();
    EXPECT_FALSE(fs::exists(root / "up.json"));
    EXPECT_FALSE(fs::exists(fs::path(documents) / "up.json"));
    EXPECT_FALSE(fs::exists(fs::path(documents).parent_path().parent_path() / "up.json"));
    fs::remove_all(outside);
}
