/*
 * Runs the tracking engine against a loopback server and a real SQLite file, and lets tests look
 * at both ends. SetUp prepares keys, server, settings, core and clock in that order, but a test
 * must call makeBridge itself before it uses the facade or the engine. Events then pass from the
 * facade to the engine's queues, from there to the event tables on a save, and to the server on a
 * sync. The reading helpers bypass the engine: they query the database file and the requests the
 * server has recorded.
 */
#include "TrackingTest.h"

#include "SqliteFileReader.h"
#include "VornProviderIntegration.h"
#include "clock/Clock.h"
#include "core/configProvider/VornSettings.h"
#include "core/utils/NetworkUtils.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/requestHandler/HttpSession.h"
#include "network/NetworkSettings.h"

namespace VornTest {

LoopbackServer::Handler HeldReplies::handler(LoopbackServer::Handler reply) {
    // The handler keeps a pointer to this object, which therefore has to live as long as the
    // server may call it.
    return [this, reply](const ReceivedRequest& request) {
        std::unique_lock lock(mutex_);
        const size_t index = arrived_++;
        // Released numbers are remembered, so a request that is released before it arrives does
        // not wait at all.
        cv_.wait(lock, [&] { return all_ || released_.count(index) > 0; });
        // The reply is built without the lock, so a slow one does not hold up other requests or a
        // call to release.
        lock.unlock();
        return reply(request);
    };
}

void HeldReplies::release(size_t request) {
    {
        std::lock_guard lock(mutex_);
        released_.insert(request);
    }
    cv_.notify_all();
}

void HeldReplies::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        // This is never set back: after releaseAll, later requests are answered without waiting
        // too.
        all_ = true;
    }
    cv_.notify_all();
}

void TrackingTest::SetUp() {
    SdkTest::SetUp();
    keys = std::make_unique<KeyTableFixture>();
    server = std::make_unique<LoopbackServer>();
    server->useKeyTable(keys->current());
    // One exchange before the tests' own: the HTTP library fills its lazy process-wide caches
    // (outside the thread sanitizer's view) on its first request, so that overlapping requests
    // later only read them.
    VornCore::HttpCall warmUp;
    warmUp.method = "POST";
    warmUp.url = server->url("/warm-up");
    warmUp.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    warmUp.body = "data=%7B%7D";
    VornCore::HttpSession::shared().perform(warmUp);
    // Forgets the warm-up, so that tests can count requests from 0.
    server->clearRequests();
    VornCore::VornSettings::setTrackingServerBase(server->baseUrl());
    VornCore::VornSettings::setConfigServerBase(server->url("/misc_web_server/"));
    PlovaCode::VornProviderIntegration::initialize();
    startCore("vorn_staging", "g1", "7");
    setNow(kNow);
}

void TrackingTest::TearDown() {
    SdkTest::TearDown();
    // The facade goes before the server is stopped, so the server is still there while the facade
    // is being destroyed.
    bridge_.reset();
    server->stop();
}

VornCore::TrackBridge& TrackingTest::makeBridge(bool trFilterEnable) {
    // The new facade is built before the old one is let go, so a second call within a test makes
    // it while the first still exists.
    bridge_ = std::make_unique<VornCore::TrackBridge>(trFilterEnable);
    // An EXPECT, because the ASSERT macros return without a value and this method has to return a
    // reference.
    EXPECT_NE(bridge_->track(), nullptr);
    return *bridge_;
}

VornCore::TrackBridge::TrackingMap TrackingTest::event(const std::string& k, const std::string& p,
                                                       const std::map<std::string, std::string>& more) {
    // Starts from the extra keys and then sets k and p, so the arguments win over a "k" or "p" in
    // `more`. An empty k is still stored as a key.
    VornCore::TrackBridge::TrackingMap map = more;
    map["k"] = k;
    map["p"] = p;
    return map;
}

std::shared_ptr<VornCore::TrackingEntry> TrackingTest::entry(const std::string& k, const std::string& p,
                                                             const std::string& rid, const std::string& b) {
    // The 0 after the build is the event number, which the engine has yet to give.
    return std::make_shared<VornCore::TrackingEntry>(k, p, "", "", "", "", "", "", "", kNow, b, 0, rid, "");
}

void TrackingTest::trackMany(int count, const std::string& k) {
    for (int i = 0; i < count; ++i) {
        // The p values start at 0 on each call, so two calls with the same k produce equal
        // records.
        facade().trackEntry(
            event(k, std::to_string(i), {{"rid", "rid1"}, {"b", "100"}, {"cc", std::to_string(kNow)}}));
    }
}

void TrackingTest::goOffline(bool offline) {
    VornPlatform::NetworkSettings::setAllowsCellularAccess(!offline);
    VornCore::NetworkUtils::setLastNetworkCheck(0);
}

void TrackingTest::setNow(int64_t seconds) {
    VornPlatform::Clock::setOverrideMs(seconds * 1000);
}

void TrackingTest::advance(int64_t seconds) {
    VornPlatform::Clock::advanceMs(seconds * 1000);
}

void TrackingTest::acknowledgeWithLastSync(const std::atomic<int64_t>& lastSync) {
    // Holds a reference to the caller's atomic, which must outlive the server's use of this
    // handler. It is read anew for each request, so a test can change the value between uploads.
    server->onPost(kRest, [&lastSync](const ReceivedRequest& r) {
        auto reply = LoopbackServer::trackingAck(r);
        auto body = nlohmann::ordered_json::parse(reply.body);
        body["d"]["lastSync"] = std::to_string(lastSync.load());
        reply.body = body.dump();
        return reply;
    });
}

std::vector<int64_t> TrackingTest::rowIds(const std::string& table) const {
    // The table name goes into the SQL text as it is, so pass only the name of an existing table.
    return SqliteFileReader(VornCore::DatabaseDriverFactory::databasePath())
        .ints("SELECT id FROM " + table + " ORDER BY id");
}

std::vector<std::string> TrackingTest::storedRecords(const std::string& table) const {
    std::vector<std::string> out;
    for (const auto& row : SqliteFileReader(VornCore::DatabaseDriverFactory::databasePath())
                               .rows("SELECT dataHash FROM " + table + " ORDER BY id")) {
        out.push_back(row[0].value_or(""));
    }
    return out;
}

void TrackingTest::execSql(const std::string& sql) const {
    SqliteFileReader(VornCore::DatabaseDriverFactory::databasePath()).exec(sql);
}

std::vector<nlohmann::ordered_json> TrackingTest::receivedData(const std::string& path) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& request : server->requests(path)) {
        // A request without "d" adds a null value instead of being skipped, so the indexes stay in
        // step with the server's list for that path.
        out.push_back(request.message.is_object() && request.message.contains("d")
                          ? request.message["d"]
                          : nlohmann::ordered_json());
    }
    return out;
}

std::vector<std::string> TrackingTest::receivedRecords(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& d : receivedData(path)) {
        if (!d.is_object() || !d.contains("tr") || !d["tr"].is_string()) continue;
        const std::string tr = d["tr"].get<std::string>();
        size_t start = 0;
        // Cuts after each "^" and keeps it: "a^b^" gives "a^" and "b^". Text after the last "^" is
        // left out.
        for (size_t end = tr.find('^'); end != std::string::npos; end = tr.find('^', start)) {
            out.push_back(tr.substr(start, end - start + 1));
            start = end + 1;
        }
    }
    return out;
}

void TrackingTest::uploadEverything(const std::string& refId) {
    facade().save(true);
    drainAll();
    // Uses the steady clock, because the SDK's own clock is overridden and moves only when a test
    // moves it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Taken before the first sync, so that the loop can tell whether that sync sent a request.
    size_t requests = server->requestCount();
    facade().syncTracking(false, true, refId, kQvId);
    for (;;) {
        drainAll();  // the upload is answered and its acknowledgement handled
        if (rowIds("tracking_data").empty() && rowIds("filtered_tracking").empty()) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the upload did not empty the tables";
        // The next batch as the engine sends it after an acknowledgement; forced when the last
        // sync sent nothing.
        const bool answered = server->requestCount() > requests;
        requests = server->requestCount();
        facade().syncTracking(answered, !answered, refId, kQvId);
    }
}

}  // namespace VornTest
