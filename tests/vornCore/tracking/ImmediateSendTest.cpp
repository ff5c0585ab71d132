// Immediate sends of single events (with their fall-back to the queues) and the identity mapping.
#include <gtest/gtest.h>

#include "TrackingTest.h"
#include "core/configProvider/VornSettings.h"
#include "core/utils/logger/LoggerConstants.h"

using VornCore::DataMap;
using VornCore::LoggerConstants;
using VornCore::Track;
using VornTest::drainAll;
using VornTest::LoopbackServer;
using VornTest::TrackingTest;

TEST_F(TrackingTest, AnImmediateSendPostsOneNumberedEventAndLogsTheReplyAtInfo) {
    makeBridge();
    // Without a rid the record in "tr" starts with an empty field, while the "rid" beside it in
    // the data map takes the refId. The "0" build is replaced in both places.
    facade().trackEntryImmediate(
        event("buy", "gem", {{"b", "0"}, {"cc", "1700000001"}, {"refId", "REF"}, {"qvId", "Q9"}}));
    drainAll();
    auto data = receivedData();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0]["rid"], "REF");  // the event has no rid of its own
    EXPECT_EQ(data[0]["gqv"], "Q9");
    EXPECT_EQ(data[0]["b"], "100");  // the host's build in place of "0"
    EXPECT_EQ(data[0]["tid"], "1");
    EXPECT_EQ(data[0]["tr"], ":buy:gem::::::100:1700000001:::^");
    EXPECT_TRUE(data[0].contains("di"));
    EXPECT_EQ(server->requests(kRest)[0].signatureValid, std::optional<bool>(true));
    EXPECT_EQ(engine().trackingIndex(), 1);
    EXPECT_TRUE(engine().pendingTracking().empty());

    // The reply's line is written at info level: at level 4, not at level 5.
    const auto replyLines = [&] {
        // Counts the reply lines logged so far, so the expected values below are running totals.
        return log.matching("[Vorn>vorn.baseWebRequest] => Request successful ").size();
    };
    ASSERT_EQ(replyLines(), 1u);
    // The second reply raises the total from 1 to 2. The third is sent at WARN and leaves it at 2,
    // although the server has then received 3 requests.
    LoggerConstants::setLogLevel(LoggerConstants::INFO);
    facade().trackEntryImmediate(event("buy", "second", {{"refId", "REF"}}));
    drainAll();
    LoggerConstants::setLogLevel(LoggerConstants::WARN);
    facade().trackEntryImmediate(event("buy", "third", {{"refId", "REF"}}));
    drainAll();
    EXPECT_EQ(server->requests(kRest).size(), 3u);
    EXPECT_EQ(replyLines(), 2u);
}

TEST_F(TrackingTest, AnIdenticalRecordIsSentImmediatelyOnlyOnce) {
    makeBridge();
    // The cc, rid and build are given so that both calls produce the same text,
    // "r:tap:same::::::9:5:::^". The event number is not part of that text, so numbers 1 and 2 do
    // not make the records differ.
    const auto map = event("tap", "same", {{"cc", "5"}, {"rid", "r"}, {"b", "9"}, {"refId", "REF"}});
    facade().trackEntryImmediate(map);
    facade().trackEntryImmediate(map);
    drainAll();
    EXPECT_EQ(server->requests(kRest).size(), 1u);
    EXPECT_EQ(log.matching(" : Not Sending duplicate tracking:r:tap:same::::::9:5:::^").size(), 1u);
    EXPECT_EQ(engine().trackingIndex(), 2);  // both were numbered before the duplicate test
    EXPECT_EQ(engine().sentImmediateRecordCount(), 1u);
}

TEST_F(TrackingTest, WithoutNetworkOrRefIdAnImmediateEventWaitsUnrepairedForTheNextUpload) {
    makeBridge();
    struct Case {
        // Each case takes away just one condition for sending: the first has a refId but no
        // network, the second has network but no refId.
        bool offline;
        std::string refId;
    } cases[] = {{true, "REF"}, {false, ""}};
    for (const auto& c : cases) {
        goOffline(c.offline);
        facade().trackEntryImmediate(event("later", c.refId.empty() ? "noRef" : "offline",
                                           {{"b", "0"}, {"t", "7"}, {"refId", c.refId}}));
        drainAll();
        ASSERT_FALSE(engine().pendingTracking().empty());
        const auto& queued = engine().pendingTracking().back();
        // The build "0" and the number 7 come back as they were given, so neither the build repair
        // nor the engine's numbering has touched the event.
        EXPECT_EQ(queued->b(), "0");
        EXPECT_EQ(queued->t(), 7);
    }
    // Both cases write this line, including the offline one that does have a refId.
    EXPECT_EQ(log.matching(" : Not Sending due to empty refId. tracking tr : VornCore.TrackingEntry@").size(),
              2u);
    EXPECT_EQ(engine().trackingIndex(), 0);
    EXPECT_EQ(server->requestCount(), 0u);

    goOffline(false);
    uploadEverything("REF");
    // The batch upload makes up for the skipped repair: the empty rid becomes "REF" and the build
    // "0" becomes "100". The cc was never given and stays 0.
    EXPECT_EQ(receivedRecords(), (std::vector<std::string>{"REF:later:offline::::::100:0:::^",
                                                           "REF:later:noRef::::::100:0:::^"}));
}

TEST_F(TrackingTest, AFailedImmediateSendQueuesItsRecordAgain) {
    LoopbackServer dead;
    // Stopping the server first leaves an address at which nothing answers, so the send fails
    // without any reply.
    dead.stop();
    VornCore::VornSettings::setTrackingServerBase(dead.baseUrl());
    makeBridge();
    const auto map = event("shop open", "x", {{"rid", "r1"}, {"refId", "REF"}, {"cc", "3"}});
    facade().trackEntryImmediate(map);
    drainAll();
    ASSERT_EQ(engine().pendingTracking().size(), 1u);
    const auto& requeued = engine().pendingTracking()[0];
    // The space in "shop open" has become "-", which shows that the queued entry is not the one
    // the host passed in.
    EXPECT_EQ(requeued->k(), "shop-open");  // read back from the sanitized record
    EXPECT_EQ(requeued->rid(), "r1");
    // The event keeps the number it got for the failed send.
    EXPECT_EQ(requeued->t(), 1);
    EXPECT_EQ(
        log.matching(" : trackCounterImmediateRespHandler trMap :  {c=track, a=sync, d={rid=r1, ").size(),
        1u);

    // The record stays in the sent set: the same event again is a duplicate, not a second send.
    facade().trackEntryImmediate(map);
    drainAll();
    // Still one entry: the duplicate is neither sent nor queued a second time, so the event cannot
    // be stored twice.
    EXPECT_EQ(engine().pendingTracking().size(), 1u);
    EXPECT_EQ(log.matching(" : Not Sending duplicate tracking:").size(), 1u);

    VornCore::VornSettings::setTrackingServerBase(server->baseUrl());
    // The set of sent records holds back only immediate sends. The queued copy still goes out with
    // the normal upload, and exactly once.
    uploadEverything("REF");
    EXPECT_EQ(receivedRecords(), (std::vector<std::string>{"r1:shop-open:x::::::100:3:::^"}));
}

TEST_F(TrackingTest, TheIdentityMapHasItsFixedKeysAndIsNotSentWithoutAQvId) {
    makeBridge();
    // Checks both directions of the fixed key set: "junk" is not passed on, and the keys missing
    // here are sent as empty strings.
    facade().sendUpdateToDauMapping(
        VornCore::TrackBridge::TrackingMap{{"gid", "g1"}, {"qv_id", "Q"}, {"idfa", "I"}, {"junk", "j"}});
    drainAll();
    const auto requests = server->requests(kPipeline);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message["c"], "dau_mapping");
    EXPECT_EQ(requests[0].message["a"], "sync");
    EXPECT_EQ(requests[0].signatureValid, std::optional<bool>(true));
    DataMap d = requests[0].message["d"];
    // These three keys are taken out so that the rest of the map can be compared exactly.
    for (const char* key : {"hInfo", "hTs", "hEngine"}) d.erase(key);
    EXPECT_EQ(d, DataMap::parse(R"({"gid":"g1","cli":"","qv_id":"Q","tracking_id":"","gqvid":"","sync_id":"",
        "xpromo_id":"","adid":"","device_id":"","fbbid":"","appleid":"","firebase_app_ins_id":"","idfa":"I"})"));

    // Through the facade a map without "qv_id" gets it empty and is not sent; the engine sends a
    // map that has no "qv_id" at all, and never one whose "qv_id" is "undefined".
    facade().sendUpdateToDauMapping(VornCore::TrackBridge::TrackingMap{{"gid", "g1"}});
    engine().sendUpdateToDauMapping(DataMap{{"qv_id", "undefined"}});
    engine().sendUpdateToDauMapping(DataMap{{"gid", "g2"}});
    drainAll();
    // Four maps so far gave two requests, the first one and "g2". The other two, with an empty and
    // an "undefined" qv_id, each wrote the log line counted below.
    EXPECT_EQ(server->requests(kPipeline).size(), 2u);
    EXPECT_EQ(server->requests(kPipeline)[1].message["d"]["gid"], "g2");
    EXPECT_EQ(log.matching(" : sendUpdateToDauMapping Not Sending due to empty qvId").size(), 2u);

    // An empty map and no map at all are told apart only in the log, as "{}" and "null". Neither
    // is sent, so the request count stays at 2.
    facade().sendUpdateToDauMapping(VornCore::TrackBridge::TrackingMap{});
    facade().sendUpdateToDauMapping(std::nullopt);
    EXPECT_TRUE(log.contains(
        "[Vorn>vorn.track.TrackBridge] => vorn.track.TrackBridge.sendUpdateToDauMapping : tracking => {}"));
    EXPECT_TRUE(log.contains(
        "[Vorn>vorn.track.TrackBridge] => vorn.track.TrackBridge.sendUpdateToDauMapping : tracking => null"));
    drainAll();
    EXPECT_EQ(server->requests(kPipeline).size(), 2u);
}
