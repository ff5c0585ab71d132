#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "LoopbackServer.h"
#include "SdkTest.h"
#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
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
    std::mutex mutex;
    int calls = 0;
    std::string content;
    MetaData metaData;
    bool onMainThread = false;

    VornCore::IDownloadManager::Callback callback() {
        return [this](const std::string& c, const MetaData& m) {
            std::lock_guard lock(mutex);
            ++calls;
            content = c;
            metaData = m;
            onMainThread = VornPlatform::MainQueue::shared().isMainThread();
        };
    }
    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class DownloadTest : public VornTest::SdkTest {
  protected:
    std::string copyPath(const std::string& dir, const std::string& name) {
        return *VornPlatform::AppDirectories::documents() + "/" + dir + "/" + name;
    }
    // Downloads `url` into QVRuntime/QVRuntime.json and waits for the callback.
    void fetchAndWait(const std::string& url) {
        downloader.fetchFile(url, "QVRuntime.json", "QVRuntime", delivery.callback(), meta);
        VornTest::runMainUntil([&] { return delivery.count() > 0; });
        VornTest::drainAll();
    }

    LoopbackServer server;
    VornCore::DownloadManager downloader;
    Delivery delivery;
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
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(DownloadTest, AShorterDownloadReplacesTheWholeCopy) {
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
        fs::remove(copyPath("QVRuntime", "QVRuntime.json"), ec);
        server.setFault(c.fault);
        delivery.calls = 0;
        fetchAndWait(server.url(c.path));
        EXPECT_EQ(delivery.calls, 1);
        EXPECT_EQ(delivery.content, c.expectedContent);
        EXPECT_EQ(delivery.metaData.get(), meta.get());
        if (c.expectedCopy) {
            EXPECT_EQ(VornTest::readFile(copyPath("QVRuntime", "QVRuntime.json")), *c.expectedCopy);
        } else {
            EXPECT_FALSE(fs::exists(copyPath("QVRuntime", "QVRuntime.json")));
        }
    }
}

TEST_F(DownloadTest, ARefusedConnectionCallsBackEmptyOnTheMainThread) {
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
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(DownloadTest, WithTheNetworkCheckFailingNothingIsFetchedAndNothingCalledBack) {
    VornPlatform::NetworkSettings::setAllowsCellularAccess(false);
    server.putFile("c.json", "{}");
    downloader.fetchFile(server.url("/c.json"), "f.json", "D", delivery.callback(), meta);
    std::thread worker(
        [&] { downloader.fetchJsonFile(server.url("/c.json"), "f.json", "D", delivery.callback(), meta); });
    worker.join();
    VornTest::drainAll();
    std::this_thread::sleep_for(100ms);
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
        VornTest::drainAll();
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
    }
    EXPECT_EQ(delivery.count(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DownloadTest, TheBlockingFormReturnsOnlyAfterTheCallbackHasRunOnTheMainThread) {
    server.putFile("c.json", "body");
    std::atomic<bool> returned{false};
    std::atomic<int> callsSeenAtReturn{-1};
    std::thread worker([&] {
        downloader.fetchJsonFile(server.url("/c.json"), "c.json", "Dir", delivery.callback(), meta);
        callsSeenAtReturn = delivery.count();
        returned = true;
    });
    VornTest::runMainUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_EQ(callsSeenAtReturn, 1);
    EXPECT_TRUE(delivery.onMainThread);
    EXPECT_EQ(delivery.content, "body");
}
