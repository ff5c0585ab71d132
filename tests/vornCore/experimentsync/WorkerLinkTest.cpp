/*
 * Sends experiment fetches and pushes to a worker on a loopback server and checks the decoded
 * replies, then tests the reply decoder by itself. Each request carries a handler that fills a
 * shared Delivery, possibly on another thread; the test blocks on that Delivery and decodes the
 * text it holds. The server keeps assignments per player from one request to the next, so the
 * order of the round trips within a test matters.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "SdkTest.h"
#include "VornProviderIntegration.h"
#include "core/vitals/experiment/BaseExperimentRequestHandler.h"
#include "core/vitals/experiment/ExperimentWebResponse.h"

using namespace std::chrono_literals;
using VornCore::BaseExperimentRequestHandler;
using VornCore::ExperimentWebResponse;
using VornTest::LoopbackServer;
using VornTest::ServerFault;
using VornTest::WorkerFault;

namespace {

// What one request's response handler received, on whichever thread it ran.
struct Delivery {
    // Guards response and metaData, which the handler writes while the test thread may be waiting.
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::string> response;
    // Set in the same locked section as response, so a wait() that returned true also sees this
    // value.
    VornCore::MetaData metaData;

    // Returns false if no reply came within the timeout. The predicate is tested before blocking,
    // so a reply that arrived before the call is not missed, and a timeout of 0ms only asks
    // whether one is there.
    bool wait(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, timeout, [&] { return response.has_value(); });
    }
};

class WorkerLinkTest : public VornTest::SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        startCore();
        PlovaCode::VornProviderIntegration::initialize();
        server.useKeyTable(keys.current());
        server.serveExperimentWorker("/worker");
    }

    // Builds a request without sending it, so a caller can set a server fault or keep the
    // handler's Delivery first.
    std::shared_ptr<BaseExperimentRequestHandler> request(const std::string& action, VornCore::DataMap data,
                                                          const std::shared_ptr<Delivery>& delivery) {
        auto r = std::make_shared<BaseExperimentRequestHandler>();
        r->setUrl(server.url("/worker"));
        r->setController("uea");
        r->setAction(action);
        r->setDataObj(std::move(data));
        (*r->metadata())["syncId"] = std::string("P");
        // The handler owns a share of the Delivery, so a reply that comes after the test has
        // stopped waiting still writes to a live object.
        r->setResponseHandler([delivery](const std::string& response, const VornCore::MetaData& md) {
            std::lock_guard lock(delivery->mutex);
            delivery->response = response;
            delivery->metaData = md;
            delivery->arrived.notify_all();
        });
        return r;
    }

    // Sends and returns the decoded reply.
    ExperimentWebResponse roundTrip(const std::string& action, VornCore::DataMap data) {
        // A new Delivery for each trip keeps a late reply to an earlier request from being taken
        // for this one.
        auto delivery = std::make_shared<Delivery>();
        auto r = request(action, std::move(data), delivery);
        r->sendRequest();
        EXPECT_TRUE(delivery->wait());
        // Compares pointers: the handler must get the request's own metadata object, not an equal
        // copy.
        EXPECT_EQ(delivery->metaData.get(), r->metadata().get());
        // After a timeout the expectation above has failed but the function goes on; value_or then
        // hands the decoder an empty text instead of throwing bad_optional_access.
        return ExperimentWebResponse::decode(delivery->response.value_or(""));
    }

    VornTest::KeyTableFixture keys;
    LoopbackServer server;
};

}  // namespace

TEST_F(WorkerLinkTest, TheWorkerKeepsAPlayersPushAndHandsItToTheNextFetchOfThatPlayer) {
    ExperimentWebResponse first = roundTrip("fe", {{"sid", "P"}, {"cli", "7"}});
    EXPECT_TRUE(first.s());
    EXPECT_EQ(first.a(), "fe");
    // Both sides are parsed so that spacing and key order in the worker's text do not matter.
    // Before any push the reply has an empty "e" and no "s".
    EXPECT_EQ(nlohmann::json::parse(first.d().at("userExp")), nlohmann::json::parse(R"({"e":""})"));

    ExperimentWebResponse pushed = roundTrip("ue", {{"sid", "P"}, {"cli", "7"}, {"userExp", "a:1:2,b:-1:0"}});
    EXPECT_TRUE(pushed.s());
    EXPECT_EQ(pushed.a(), "ue");
    EXPECT_EQ(server.workerAssignments("P"), "a:1:2,b:-1:0");

    ExperimentWebResponse fetched = roundTrip("fe", {{"sid", "P"}, {"cli", "7"}});
    EXPECT_EQ(nlohmann::json::parse(fetched.d().at("userExp")),
              nlohmann::json::parse(R"({"s":"P","e":"a:1:2,b:-1:0"})"));
    // The timestamp counts seconds, and 5 of them are allowed between the worker's answer and this
    // check.
    EXPECT_NEAR(static_cast<double>(fetched.ts()), static_cast<double>(std::time(nullptr)), 5.0);
    // Q has pushed nothing and still gets the empty answer after P's push, which shows that
    // assignments are kept per player.
    EXPECT_EQ(roundTrip("fe", {{"sid", "Q"}}).d().at("userExp"), R"({"e":""})");

    // Both requests went as encrypted, correctly signed envelopes.
    for (const auto& r : server.requests("/worker")) {
        EXPECT_TRUE(r.decrypted);
        EXPECT_EQ(r.signatureValid, true);
        EXPECT_EQ(r.message["c"], "uea");
    }
}

TEST_F(WorkerLinkTest, WorkerFaultsShapeTheReplyAsAskedAndAFailedTransportNeverReachesTheHandler) {
    server.setWorkerAssignments("P", "a:1:2");
    server.setWorkerFault(WorkerFault::Unsuccessful);
    EXPECT_FALSE(roundTrip("fe", {{"sid", "P"}}).s());
    server.setWorkerFault(WorkerFault::BadItem);
    // The faulty item is appended to the assignment stored above: "a:1:2" becomes
    // "a:1:2,broken:1:x".
    EXPECT_EQ(nlohmann::json::parse(roundTrip("fe", {{"sid", "P"}}).d().at("userExp"))["e"],
              "a:1:2,broken:1:x");
    server.setWorkerFault(WorkerFault::UserExpNotJson);
    EXPECT_FALSE(nlohmann::json::accept(roundTrip("fe", {{"sid", "P"}}).d().at("userExp")));
    server.setWorkerFault(WorkerFault::NoTimestamp);
    // The reply does arrive here; it is the decoding inside roundTrip that throws, because ts is
    // required.
    EXPECT_THROW(roundTrip("fe", {{"sid", "P"}}), std::invalid_argument);
    // Worker faults are switched off so that the next failure comes from the dropped connection
    // alone.
    server.setWorkerFault(WorkerFault::None);

    server.setFault(ServerFault::DropConnection);
    auto delivery = std::make_shared<Delivery>();
    request("fe", {{"sid", "P"}}, delivery)->sendRequest();
    // Four round trips came before, so the dropped request is the fifth one the server sees.
    ASSERT_TRUE(server.waitForRequests(5));
    VornTest::drainAll();  // the exchange has failed and its failure been handled
    EXPECT_EQ(log.matching("Request unsuccessful").size(), 1u);
    // No waiting is needed, since the drain above has already let any handler run.
    EXPECT_FALSE(delivery->wait(0ms));
}

TEST(ExperimentWebResponseTest, ReadsTheFiveKeysStrictlyAndIgnoresOthers) {
    const auto r = ExperimentWebResponse::decode(
        R"({"x":1,"s":true,"c":"uea","a":"fe","d":{"userExp":"{\"s\":\"P\"}"},"ts":1700000000})");
    EXPECT_TRUE(r.s());
    EXPECT_EQ(r.c(), "uea");
    EXPECT_EQ(r.a(), "fe");
    EXPECT_EQ(r.d().at("userExp"), R"({"s":"P"})");
    EXPECT_EQ(r.ts(), 1700000000);
    EXPECT_EQ(r.toString(),
              R"(ExperimentWebResponse(s=true, c=uea, a=fe, d={userExp={"s":"P"}}, ts=1700000000))");
    // Encoding and decoding again must give an equal value, and equal values must share a hash
    // code.
    EXPECT_EQ(ExperimentWebResponse::decode(r.toJson()), r);
    EXPECT_EQ(ExperimentWebResponse::decode(r.toJson()).hashCode(), r.hashCode());
    // Differs from r by one second in ts alone, so equality has to take ts into account.
    EXPECT_NE(ExperimentWebResponse(true, "uea", "fe", r.d(), 1700000001), r);
    // An empty c, an empty d and a negative ts are all accepted: the decoder is strict about
    // presence and type, not about content.
    EXPECT_EQ(ExperimentWebResponse::decode(R"({"s":false,"c":"","a":"ue","d":{},"ts":-5})").ts(), -5);

    // Each object below spoils one key of an otherwise valid reply, so a failure points at that
    // key's check. 9223372036854775808 is one more than the largest int64, and the last row is
    // valid JSON that is not an object.
    for (const char* bad : {
             R"({"c":"uea","a":"fe","d":{},"ts":1})",                             // no s
             R"({"s":"true","c":"uea","a":"fe","d":{},"ts":1})",                  // s a text
             R"({"s":true,"a":"fe","d":{},"ts":1})",                              // no c
             R"({"s":true,"c":"uea","a":1,"d":{},"ts":1})",                       // a a number
             R"({"s":true,"c":"uea","a":"fe","ts":1})",                           // no d
             R"({"s":true,"c":"uea","a":"fe","d":{"n":1},"ts":1})",               // d holds a number
             R"({"s":true,"c":"uea","a":"fe","d":{}})",                           // no ts
             R"({"s":true,"c":"uea","a":"fe","d":{},"ts":"1"})",                  // ts a text
             R"({"s":true,"c":"uea","a":"fe","d":{},"ts":1.5})",                  // ts a fraction
             R"({"s":true,"c":"uea","a":"fe","d":{},"ts":9223372036854775808})",  // beyond int64
             R"([1])",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ExperimentWebResponse::decode(bad), std::invalid_argument);
    }
    // Text that is not JSON fails in the parser, with a different exception type from well-formed
    // JSON of the wrong shape. A caller that catches only invalid_argument would miss it.
    EXPECT_THROW(ExperimentWebResponse::decode("{s:true"), nlohmann::json::parse_error);
}
