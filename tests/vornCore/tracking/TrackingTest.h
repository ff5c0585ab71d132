#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "SdkTest.h"
#include "client/TrackBridge.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackingEntry.h"

namespace VornTest {

// Replies of the fake tracking server that wait until the test lets them go, so that uploads can
// be made to overlap and their acknowledgements to arrive in a chosen order. Requests are numbered
// 0, 1, ... in arrival order.
class HeldReplies {
  public:
    ~HeldReplies() { releaseAll(); }
    // The handler to install with LoopbackServer::onPost; answers as `reply` once released.
    LoopbackServer::Handler handler(LoopbackServer::Handler reply);
    void release(size_t request);
    void releaseAll();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    size_t arrived_ = 0;
    std::set<size_t> released_;
    bool all_ = false;
};

// A sandboxed SDK in staging (game "g1", cli "7", host build "100") with plovaCode's crypto, a
// throw-away key table shared with a loopback tracking server, the tracking and configuration
// servers pointed at that server, and the clock fixed at kNow.
class TrackingTest : public SdkTest {
  protected:
    static constexpr int64_t kNow = 1700000000;
    static constexpr const char* kRefId = "REF1";
    static constexpr const char* kQvId = "QV1";
    static constexpr const char* kRest = "/tracking/rest";
    static constexpr const char* kNeglected = "/tracking/neglected_tracking";
    static constexpr const char* kPipeline = "/tracking/pipeline";

    void SetUp() override;
    void TearDown() override;

    // Makes the facade (and so the engine) on the main thread.
    VornCore::TrackBridge& makeBridge(bool trFilterEnable = false);
    VornCore::TrackBridge& facade() { return *bridge_; }
    VornCore::Track& engine() { return *bridge_->track(); }

    // A host event map: "k", "p" and any further keys.
    static VornCore::TrackBridge::TrackingMap event(const std::string& k, const std::string& p = "",
                                                    const std::map<std::string, std::string>& more = {});
    // An entry as the facade builds it: k, p, rid, b, cc = kNow, the other fields empty.
    static std::shared_ptr<VornCore::TrackingEntry> entry(const std::string& k, const std::string& p,
                                                          const std::string& rid = "rid1",
                                                          const std::string& b = "100");
    // `count` distinct events (k = `k`, p = 0, 1, ...) with rid "rid1", build "100", cc = kNow.
    void trackMany(int count, const std::string& k = "ev");

    // The network check answers `offline` from now on (its cached answer is dropped).
    static void goOffline(bool offline);
    void setNow(int64_t seconds);
    void advance(int64_t seconds);

    // Rows of an event table ("tracking_data" or "filtered_tracking"), ascending.
    std::vector<int64_t> rowIds(const std::string& table = "tracking_data") const;
    std::vector<std::string> storedRecords(const std::string& table = "tracking_data") const;
    // Runs SQL on the tracking database through a connection of the test's own.
    void execSql(const std::string& sql) const;

    // The records ("...^") the server received on `path`, in arrival order.
    std::vector<std::string> receivedRecords(const std::string& path = kRest) const;
    // The data map "d" of each request the server received on `path`.
    std::vector<nlohmann::ordered_json> receivedData(const std::string& path = kRest) const;

    // Makes the server's acknowledgements on kRest carry "lastSync" = the value `lastSync` holds
    // when the request arrives.
    void acknowledgeWithLastSync(const std::atomic<int64_t>& lastSync);

    // Saves, then syncs (forced first, then as each acknowledgement arrives) until both event
    // tables are empty. Each sync waits until the upload before it has been answered and its
    // acknowledgement handled, so that no two uploads overlap: every row then goes out once
    // (overlapping uploads may carry the same rows, which delivery at least once allows).
    void uploadEverything(const std::string& refId = kRefId);

    std::unique_ptr<KeyTableFixture> keys;
    std::unique_ptr<LoopbackServer> server;

  private:
    std::unique_ptr<VornCore::TrackBridge> bridge_;
};

}  // namespace VornTest
