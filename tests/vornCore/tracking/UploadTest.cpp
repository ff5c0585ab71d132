// Batch upload end to end against the loopback tracking server: what a batch carries, its
// signature, the acknowledgement and its bounded delete, overlapping uploads, and server faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TrackingTest.h"
#include "clock/Clock.h"
#include "core/configProvider/VornSettings.h"
#include "core/utils/DeviceUtils.h"
#include "core/vitals/requestHandler/HttpSession.h"

using VornTest::drainAll;
using VornTest::drainAllHolding;
using VornTest::HeldReplies;
using VornTest::LoopbackServer;
using VornTest::ReceivedRequest;
using VornTest::ServerFault;
using VornTest::ServerReply;
using VornTest::TrackingTest;

namespace {

// The bytes of `text` in hexadecimal, for an SQL blob literal.
std::string hexOf(const std::string& text) {
    static constexpr const char* kDigits = "0123456789ABCDEF";
    std::string hex;
    for (char ch : text) {
        // The cast comes first because `char` may be signed: the byte 0xFF would otherwise shift
        // as -1 and index the table out of range. With it, 0xFF gives "FF" and 0x52 gives "52",
        // always two digits per byte.
        const auto byte = static_cast<unsigned char>(ch);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// The handler keeps its own copy of `body`, so it can outlive the string passed in. It gives the
// same status 200 reply to every request until another handler is set.
LoopbackServer::Handler answer(std::string body) {
    return [body](const ReceivedRequest&) { return ServerReply{200, body}; };
}

}  // namespace

TEST_F(TrackingTest, EveryTrackedEventArrivesExactlyOnceWhenEveryAcknowledgementArrives) {
    VornPlatform::Clock::setTimezoneOverride(-18000);
    makeBridge();
    // A multiset ignores the order of arrival but counts repeats, so a record that is delivered
    // twice fails the comparison just as a lost one does.
    std::multiset<std::string> expected;
    for (int i = 0; i < 1234; ++i) {
        facade().trackEntry(event("level", std::to_string(i),
                                  {{"c", "x"}, {"rid", "rid1"}, {"b", "100"}, {"cc", std::to_string(kNow)}}));
        expected.insert("rid1:level:" + std::to_string(i) + ":x:::::100:1700000000:::^");
    }
    drainAll();  // the save of the 101st event lands first, so the row ids run without a gap
    uploadEverything();

    const auto received = receivedRecords();
    EXPECT_EQ(std::multiset<std::string>(received.begin(), received.end()), expected);
    const auto requests = server->requests(kRest);
    ASSERT_EQ(requests.size(), 3u);  // 500 + 500 + 234
    // `tid` is the track id of a batch's first row. Batches hold at most 500 rows, so the three
    // start at 0, 500 and 1000, provided the ids begin at 0 and have no gap.
    const std::string firstRowTrackIds[] = {"0", "500", "1000"};
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        ASSERT_EQ(r.fields.size(), 1u);
        EXPECT_EQ(r.fields[0].first, "data");
        EXPECT_EQ(r.message["c"], "track");
        EXPECT_EQ(r.message["a"], "sync");
        // The optional is compared with a held `true`, so a request without a checked signature
        // fails here as well as one with a wrong signature.
        EXPECT_EQ(r.signatureValid, std::optional<bool>(true));
        const auto& d = r.message["d"];
        std::set<std::string> fieldNames;
        for (const auto& [key, value] : d.items()) fieldNames.insert(key);
        // The whole set of names is compared, so a field added to the batch data fails this test
        // just as a missing one does.
        EXPECT_EQ(fieldNames, (std::set<std::string>{"rid", "gqv", "gid", "cli", "or", "b", "tr", "tid",
                                                     "cc_tz", "di", "hInfo", "hTs", "hEngine"}));
        EXPECT_EQ(d["rid"], "rid1");
        EXPECT_EQ(d["gqv"], kQvId);
        EXPECT_EQ(d["gid"], "g1");
        EXPECT_EQ(d["cli"], "7");
        EXPECT_EQ(d["or"], "0");
        EXPECT_EQ(d["b"], "100");
        EXPECT_EQ(d["tid"], firstRowTrackIds[i]);
        EXPECT_EQ(d["cc_tz"], "-18000");
        EXPECT_EQ(d["di"], VornCore::getDeviceIdentityId());
    }
    // Nothing may remain in either place an event can wait: the stored rows or the engine's queue
    // in memory.
    EXPECT_TRUE(rowIds().empty());
    EXPECT_TRUE(engine().pendingTracking().empty());
}

TEST_F(TrackingTest, ProductionUploadsCarryNoDeviceIdentifier) {
    startCore("vorn_prod", "g1", "7");
    makeBridge();
    trackMany(3);
    uploadEverything();
    const auto data = receivedData();
    ASSERT_EQ(data.size(), 1u);
    // The key itself must be absent, not merely empty. `cc_tz` is checked next to show that the
    // device data around it is still sent.
    EXPECT_FALSE(data[0].contains("di"));
    EXPECT_TRUE(data[0].contains("cc_tz"));
}

TEST_F(TrackingTest, AnUploadOfEmptyTablesSendsNothingButNotesItsStart) {
    makeBridge();
    facade().save(true);
    drainAll();
    // The clock moves on after the save, so the time expected below can only come from the sync
    // itself and not from anything done during set-up.
    setNow(kNow + 7);
    engine().syncPendingTracking(false, true, kRefId, kQvId);
    drainAll();
    EXPECT_EQ(server->requestCount(), 0u);
    EXPECT_EQ(engine().lastProcessTrackingTime(), kNow + 7);
}

TEST_F(TrackingTest, UnderServerFaultsNoRowIsDeletedAndALaterSyncDeliversTheRest) {
    LoopbackServer dead;
    dead.stop();  // its port now refuses connections
    enum class Fault { Down, Status500, Garbage, Slow, SlowBeyondTimeout, LostAcknowledgement };
    // `acknowledged` decides what is expected right after the faulty exchange: all 30 rows gone if
    // a valid acknowledgement came through, all 30 still stored otherwise.
    struct Case {
        const char* name;
        Fault fault;
        bool acknowledged;  // the faulty exchange still ends with an acknowledgement
    } cases[] = {
        {"down", Fault::Down, false},
        {"status500", Fault::Status500, false},
        {"garbage", Fault::Garbage, false},
        {"slow", Fault::Slow, true},
        {"slowBeyondTimeout", Fault::SlowBeyondTimeout, false},
        {"lostAck", Fault::LostAcknowledgement, false},
    };
    makeBridge();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name becomes part of each record, which keeps the records of this round apart
        // from those the server has collected in earlier rounds.
        trackMany(30, c.name);
        facade().save(true);
        drainAll();
        ASSERT_EQ(rowIds().size(), 30u);
        switch (c.fault) {
            case Fault::Down:
                VornCore::VornSettings::setTrackingServerBase(dead.baseUrl());
                break;
            case Fault::Status500:
                server->setFault(ServerFault::Status500);
                break;
            case Fault::Garbage:
                server->setFault(ServerFault::GarbageBody);
                break;
            // The reply is 300 ms late but the timeouts are still the long ones, so the
            // acknowledgement arrives and the rows go. A slow server alone must not count as a
            // failure.
            case Fault::Slow:
                server->setFault(ServerFault::SlowReply, std::chrono::milliseconds(300));
                break;
            case Fault::SlowBeyondTimeout:
                // Here the 300 ms timeout runs out long before the 2 s reply, so the client gives
                // up and must keep the rows even though the server may have read them.
                VornCore::HttpSession::setTimeouts(std::chrono::seconds(2), std::chrono::milliseconds(300));
                server->setFault(ServerFault::SlowReply, std::chrono::seconds(2));
                break;
            case Fault::LostAcknowledgement:
                server->setFault(ServerFault::DropConnection);
                break;
        }
        engine().syncPendingTracking(false, true, kRefId, kQvId);
        drainAll();
        EXPECT_EQ(rowIds().size(), c.acknowledged ? 0u : 30u);

        // Fault, address and timeouts are all put back whatever the case changed, and before the
        // next upload, which has to succeed for the rows kept above to be delivered.
        server->setFault(ServerFault::None);
        VornCore::VornSettings::setTrackingServerBase(server->baseUrl());
        VornCore::HttpSession::setTimeouts(std::chrono::seconds(30), std::chrono::seconds(120));
        uploadEverything();
        const auto received = receivedRecords();
        // A set, unlike the exact count in the first test: a batch whose acknowledgement was lost
        // is sent again, so a record may arrive twice. What is checked is that each one arrives at
        // least once.
        const std::set<std::string> arrived(received.begin(), received.end());
        for (int i = 0; i < 30; ++i) {
            const std::string record =
                "rid1:" + std::string(c.name) + ":" + std::to_string(i) + "::::::100:1700000000:::^";
            EXPECT_EQ(arrived.count(record), 1u) << record;
        }
    }
    EXPECT_FALSE(log.matching(" : Error in trackCounterRespHandler : ").empty());  // the 500 and the garbage
}

TEST_F(TrackingTest, AcknowledgementsDeleteWhatTheyCountAndSetTheSyncTimes) {
    using Data = std::map<std::string, std::string>;
    // `Data` holds strings only, so the helper writes a count as "5". The case that needs a bare
    // JSON number spells out its reply by hand.
    const auto record = [](bool s, const std::string& a, const Data& d) {
        return LoopbackServer::replyRecord(s, "track", a, d);
    };
    // The count is bounded by the batch: 9 for 5 rows deletes 5, and -3 deletes none. A reply with
    // `s` false takes the first row alone, whatever count it carries or lacks, and still sets the
    // times.
    struct Case {
        const char* name;
        std::string reply;
        // Positions rather than row ids, since the ids are read anew in each round. A count of 2
        // removes positions 0 and 1 and leaves 2, 3 and 4.
        std::vector<size_t> remaining;  // positions in the 5-row batch that stay stored
        // False for replies that are rejected as a whole, such as a count of "abc", a count that
        // is no string, or another action. Both times must then keep their earlier values.
        bool timesSet;
        // A `lastSync` that is missing or not a number is stored as 0 and does not stop the
        // delete: "soon" with a count of 5 still removes all five rows.
        int64_t lastSync;  // when timesSet
    } cases[] = {
        {"all",
         record(true, "sync", {{"savedCount", "5"}, {"lastSync", "1700000000"}}),
         {},
         true,
         1700000000},
        {"two", record(true, "sync", {{"savedCount", "2"}, {"lastSync", "7"}}), {2, 3, 4}, true, 7},
        {"moreThanTheBatch", record(true, "sync", {{"savedCount", "9"}, {"lastSync", "8"}}), {}, true, 8},
        {"failure", record(false, "sync", {{"savedCount", "5"}, {"lastSync", "9"}}), {1, 2, 3, 4}, true, 9},
        {"failureWithoutCount", record(false, "sync", {}), {1, 2, 3, 4}, true, 0},
        {"noCount", record(true, "sync", {{"lastSync", "10"}}), {0, 1, 2, 3, 4}, true, 10},
        {"negativeCount",
         record(true, "sync", {{"savedCount", "-3"}, {"lastSync", "11"}}),
         {0, 1, 2, 3, 4},
         true,
         11},
        {"lastSyncNoNumber", record(true, "sync", {{"savedCount", "5"}, {"lastSync", "soon"}}), {}, true, 0},
        {"trackIdNoNumber",
         record(true, "sync", {{"savedCount", "5"}, {"lastSync", "12"}, {"trackId", "x"}}),
         {0, 1, 2, 3, 4},
         true,
         12},
        {"countNoNumber",
         record(true, "sync", {{"savedCount", "abc"}, {"lastSync", "13"}}),
         {0, 1, 2, 3, 4},
         false,
         0},
        {"otherAction", record(true, "other", {{"savedCount", "5"}}), {0, 1, 2, 3, 4}, false, 0},
        {"countAsNumber",
         R"({"s":true,"c":"track","a":"sync","d":{"savedCount":5}})",
         {0, 1, 2, 3, 4},
         false,
         0},
        {"noData", R"({"s":true,"c":"track","a":"sync"})", {0, 1, 2, 3, 4}, false, 0},
        {"notJson", "<html>busy</html>", {0, 1, 2, 3, 4}, false, 0},
    };
    makeBridge();
    int64_t now = kNow;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trackMany(5, c.name);
        facade().save(true);
        drainAll();
        const auto ids = rowIds();
        ASSERT_EQ(ids.size(), 5u);
        // Both times are read before the sync, because a rejected reply is judged by their staying
        // the same.
        const int64_t lastSyncBefore = engine().lastSync();
        const int64_t localBefore = engine().localLastSync();
        // Each round gets its own time, so a local sync time left over from the round before
        // cannot pass for one set in this round.
        now += 1000;
        setNow(now);

        server->onPost(kRest, answer(c.reply));
        engine().syncPendingTracking(false, true, kRefId, kQvId);
        drainAll();
        std::vector<int64_t> expected;
        for (size_t position : c.remaining) expected.push_back(ids[position]);
        EXPECT_EQ(rowIds(), expected);
        // The local time comes from the device's clock when the reply is handled, the other one
        // from the server's reply, so the two are checked separately.
        EXPECT_EQ(engine().localLastSync(), c.timesSet ? now : localBefore);
        EXPECT_EQ(engine().lastSync(), c.timesSet ? c.lastSync : lastSyncBefore);

        // The normal acknowledgement returns and the rows this case left are uploaded, so that the
        // next round again starts from exactly five stored rows.
        server->onPost(kRest, LoopbackServer::trackingAck);
        uploadEverything();
    }
}

TEST_F(TrackingTest, TwoUploadsOfTheSameRowsDeleteThemOnceAndSpareLaterRows) {
    // Replies are held back until released by index, which keeps both requests open at once and
    // lets the test choose when each acknowledgement lands.
    HeldReplies held;
    server->onPost(kRest, held.handler(LoopbackServer::trackingAck));
    makeBridge();
    trackMany(300, "first");
    facade().save(true);
    drainAll();
    ASSERT_EQ(rowIds().size(), 300u);
    engine().syncPendingTracking(false, true, kRefId, kQvId);
    // The first request has no reply yet, so its rows are still stored and the second upload reads
    // the same 300.
    engine().syncPendingTracking(false, true, kRefId, kQvId);
    ASSERT_TRUE(server->waitForRequests(2));
    drainAllHolding(2);
    trackMany(50, "later");
    facade().save(true);
    drainAllHolding(2);
    const auto ids = rowIds();
    ASSERT_EQ(ids.size(), 350u);
    // The first 300 ids belong to the rows both uploads carry; the 50 behind them were saved while
    // both replies were outstanding and are in neither batch.
    const std::vector<int64_t> later(ids.begin() + 300, ids.end());

    held.release(0);
    drainAllHolding(1);
    EXPECT_EQ(rowIds(), later);
    // The second acknowledgement covers rows that are already gone. Were it applied to whatever
    // rows now come first, it would delete the 50 later ones, which were never sent.
    held.release(1);
    drainAll();
    EXPECT_EQ(rowIds(), later);
}

TEST_F(TrackingTest, OverlappingBatchesOfDifferentSizesDeleteTheirUnionInEitherOrder) {
    makeBridge();
    const std::vector<size_t> orders[] = {{1, 0}, {0, 1}};  // the 500-row batch's reply first, or last
    int round = 0;
    for (const auto& order : orders) {
        SCOPED_TRACE(round);
        HeldReplies held;
        server->onPost(kRest, held.handler(LoopbackServer::trackingAck));
        const std::string prefix = "round" + std::to_string(round++);
        trackMany(300, prefix + "a");
        facade().save(true);
        drainAll();
        // The server's request count runs on across rounds, so the waits below are relative to it.
        const size_t sent = server->requestCount();
        engine().syncPendingTracking(false, true, kRefId, kQvId);  // batch 0: rows 0..299
        ASSERT_TRUE(server->waitForRequests(sent + 1));
        trackMany(250, prefix + "b");
        facade().save(true);
        drainAllHolding(1);
        // 550 rows are stored, but a batch stops at 500: the 300 already under way and the first
        // 200 of the new 250.
        engine().syncPendingTracking(false, true, kRefId, kQvId);  // batch 1: rows 0..499
        ASSERT_TRUE(server->waitForRequests(sent + 2));
        drainAllHolding(2);
        const auto ids = rowIds();
        ASSERT_EQ(ids.size(), 550u);

        held.release(order[0]);
        drainAllHolding(1);
        held.release(order[1]);
        drainAll();
        // The two batches count 300 + 500 = 800 rows, more than the 550 stored, but together they
        // cover only the first 500. The last 50 must survive in both orders.
        EXPECT_EQ(rowIds(), std::vector<int64_t>(ids.begin() + 500, ids.end()));

        held.releaseAll();
        // The handler made by `held` is replaced before `held` goes out of scope, and the 50 rows
        // left are uploaded so that the next round can count 550 again.
        server->onPost(kRest, LoopbackServer::trackingAck);
        uploadEverything();
    }
}

TEST_F(TrackingTest, StoredRowsAreRepairedOrLeftOutAndLeftOutRowsGoWithTheirAcknowledgement) {
    bridge->setBuildNumber("321");
    makeBridge();
    facade().save(true);  // creates the tables
    drainAll();
    // This row lacks both values: its empty rid is to be filled from the sync's refId and its
    // build number "0" from the bridge's "321".
    const std::string rec0 = entry("lvl", "a", "", "0")->getCompressedEntryWithRefId("");
    const std::string rec1 = entry("lvl", "b", "R2", "55")->getCompressedEntryWithRefId("R2");
    const std::string rec2 = ":x:y:z:::::56:1^";    // 10 fields, needs its rid repaired: left out
    const std::string rec3 = "R4:x:y:z:::::57:1^";  // 10 fields, needs nothing: sent as stored
    execSql("INSERT INTO tracking_data (id, trackId, dataHash, b, rid) VALUES (0, 0, '" + rec0 +
            "', '0', ''), (1, 1, '" + rec1 + "', '55', 'R2'), (2, 2, '" + rec2 + "', '56', ''), (3, 3, '" +
            rec3 + "', '57', 'R4')");

    // Two of the three records sent are acknowledged: the first two rows go.
    server->onPost(kRest, answer(LoopbackServer::replyRecord(true, "track", "sync", {{"savedCount", "2"}})));
    engine().syncPendingTracking(false, true, "REF", kQvId);
    drainAll();
    auto data = receivedData();
    ASSERT_EQ(data.size(), 1u);
    // The expected text is built by the same encoder with the repaired values, so the test does
    // not depend on how the other fields are laid out.
    const std::string repaired0 = entry("lvl", "a", "", "321")->getCompressedEntryWithRefId("REF");
    EXPECT_EQ(data[0]["tr"], repaired0 + rec1 + rec3);
    EXPECT_EQ(data[0]["rid"], "REF");
    EXPECT_EQ(data[0]["b"], "321");
    EXPECT_EQ(data[0]["tid"], "0");
    // Row 2 was left out, so the records sent are rows 0, 1 and 3. A count of 2 reaches as far as
    // row 1; row 2 lies behind it and stays, as does row 3, sent but not counted.
    EXPECT_EQ(rowIds(), (std::vector<int64_t>{2, 3}));

    // The next batch leads with the left-out row; its one sent record's acknowledgement takes both.
    server->onPost(kRest, answer(LoopbackServer::replyRecord(true, "track", "sync", {{"savedCount", "1"}})));
    engine().syncPendingTracking(false, true, "REF", kQvId);
    drainAll();
    data = receivedData();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1]["tr"], rec3);
    EXPECT_EQ(data[1]["rid"], "REF");
    // The batch's own fields come from its first row even when that row's record is left out:
    // build number 56 and track id 2 are row 2's, while `tr` holds row 3 alone.
    EXPECT_EQ(data[1]["b"], "56");
    EXPECT_EQ(data[1]["tid"], "2");
    EXPECT_TRUE(rowIds().empty());

    // Without a refId a row that needs its rid is left out, so nothing is sent.
    execSql("INSERT INTO tracking_data (id, trackId, dataHash, b, rid) VALUES (10, 10, '" + rec0 +
            "', '7', '')");
    engine().syncPendingTracking(false, true, "", kQvId);
    drainAll();
    // The count is still that of the two earlier uploads. With no record to send there is no
    // acknowledgement either, so the row stays stored for a later sync that has a refId.
    EXPECT_EQ(server->requestCount(), 2u);
    EXPECT_EQ(rowIds(), (std::vector<int64_t>{10}));
}

TEST_F(TrackingTest, AStoredRowThatCannotBeEncodedIsLeftOutAndTheRowsBehindItAreDelivered) {
    makeBridge();
    facade().save(true);  // creates the tables
    drainAll();
    // The byte 0xFF never occurs in valid UTF-8, so a record that contains it cannot be written as
    // JSON text.
    const std::string bad = entry("lvl", "bad", "R\xff", "100")->getCompressedEntryWithRefId("R\xff");
    const std::string good = entry("lvl", "good", "R2", "100")->getCompressedEntryWithRefId("R2");
    // The bad values go in as blob literals cast to text, which puts the raw bytes into the
    // columns without passing them through the SQL text. X'52FF' is the same "R\xff" as in the
    // record.
    execSql("INSERT INTO tracking_data (id, trackId, dataHash, b, rid) VALUES (0, 0, CAST(X'" + hexOf(bad) +
            "' AS TEXT), '100', CAST(X'52FF' AS TEXT)), (1, 1, '" + good + "', '100', 'R2')");
    server->onPost(kRest, LoopbackServer::trackingAck);
    engine().syncPendingTracking(false, true, kRefId, kQvId);
    drainAll();
    const auto data = receivedData();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0]["tr"], good);
    // The batch takes its rid from the good row, although the bad one is stored first.
    EXPECT_EQ(data[0]["rid"], "R2");
    EXPECT_TRUE(rowIds().empty());
}

TEST_F(TrackingTest, ARefIdOrBuildNumberWrittenIntoARecordCannotSplitIt) {
    // Both values contain ':' and '^', the characters that separate the fields of a record and end
    // it. Written unchanged, they would shift the fields or cut the record in two.
    bridge->setBuildNumber("9:1^x");
    makeBridge();
    // The event has no rid and the build number "0", so both are filled in with the awkward
    // values.
    facade().trackEntry(event("lvl", "a", {{"b", "0"}}));
    facade().save(true);
    // The queue in memory has to empty before the sync, so that the event is uploaded as a stored
    // row.
    VornTest::runMainUntil([&] { return engine().pendingTracking().empty(); });
    drainAll();
    server->onPost(kRest, LoopbackServer::trackingAck);
    engine().syncPendingTracking(false, true, "a:b^c", kQvId);
    drainAll();
    const auto records = receivedRecords();
    ASSERT_EQ(records.size(), 1u);
    // The rid is the text before the first ':'. Each separator inside a value becomes '-', so
    // "a:b^c" arrives as "a-b-c" and "9:1^x" as "9-1-x".
    EXPECT_EQ(records[0].substr(0, records[0].find(':')), "a-b-c");
    EXPECT_NE(records[0].find(":9-1-x:"), std::string::npos);
    EXPECT_TRUE(rowIds().empty());
}
