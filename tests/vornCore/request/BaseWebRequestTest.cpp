/*
 * Sends requests to a loopback server and checks both ends: which fields and message arrived, and
 * which hook ran with what. RecordingRequest keeps its hook calls in a record; tests wait on it
 * with waitForHooks when the answer comes from the transport, and read it at once when the request
 * is refused before any exchange starts. Several tests first change shared state such as the
 * clock, the crypto provider, the timeouts or the network settings, so the arranging steps have to
 * come before sendRequest.
 */
#include <gtest/gtest.h>

#include <thread>

#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "RecordingRequest.h"
#include "SdkTest.h"
#include "VornProviderIntegration.h"
#include "clock/Clock.h"
#include "core/providers/DefaultCryptoProvider.h"
#include "core/providers/PlovaCodeBridge.h"
#include "core/providers/ProviderRegistry.h"
#include "core/utils/BodyExcerpt.h"
#include "core/utils/TimeUtils.h"
#include "dispatch/Executors.h"
#include "iosRequestCryptoLogic.h"
#include "network/NetworkSettings.h"

using namespace std::chrono_literals;
using VornCore::DataMap;
using VornCore::HttpSession;
using VornTest::LoopbackServer;
using VornTest::ReceivedRequest;
using VornTest::ServerFault;
using VornTest::ServerReply;
using Hook = RecordingRequest::Hook;

namespace {

// Sorts an error by rethrowing it, so the exception_ptr must not be null. The network check test,
// whose error is null, compares the pointer directly instead.
std::string failureKind(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const VornCore::RequestEncryptionError&) {
        return "encryption";
    } catch (const VornCore::HttpTransportError&) {
        return "transport";
    } catch (...) {
        return "other";
    }
}

// Fixture with a started core, the crypto integration and a server that holds the same key table
// as the client, which lets the server decrypt messages and verify signatures.
class RequestTest : public VornTest::SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        startCore();  // staging: info lines are written
        PlovaCode::VornProviderIntegration::initialize();
        server.useKeyTable(keys.current());
        // The reply echoes c, a and the text entry of d, so a test can see from the reply alone
        // that the message was understood. The value calls supply defaults, so a message without
        // these keys still gets a well-formed reply.
        server.onPost("/worker", [](const ReceivedRequest& r) {
            return ServerReply{200,
                               LoopbackServer::replyRecord(
                                   true, r.message.value("c", ""), r.message.value("a", ""),
                                   {{"echo", r.message.value("d", DataMap::object()).value("text", "")}})};
        });
    }

    // A worker request as the experiments module makes one.
    std::shared_ptr<RecordingRequest> workerRequest(bool encrypt) {
        // Has to be owned by a shared_ptr: sendRequest refuses an object that nothing owns, as a
        // later test shows.
        auto r = std::make_shared<RecordingRequest>();
        r->setController("uea");
        r->setAction("fe");
        r->setUrl(server.url("/worker"));
        r->setShouldEncrypt(encrypt);
        r->dataObj()["cli"] = "7";
        r->dataObj()["gid"] = "g1";
        // Holds the characters that form encoding or JSON could damage: the separators & and =, a
        // percent sign, a plus, a newline and a two-byte UTF-8 character.
        r->dataObj()["text"] = "a&b=c%d+e\nf \xC3\xA9";
        r->dataObj()["n"] = 42;
        (*r->metadata())["batch"] = std::string("b1");
        return r;
    }

    VornTest::KeyTableFixture keys;
    LoopbackServer server;
};

}  // namespace

TEST_F(RequestTest, APlainRequestCarriesTheSignedMessageInTheEnvelopeAndHandsTheReplyOn) {
    auto request = workerRequest(false);
    request->sendRequest();
    ASSERT_TRUE(waitForHooks(*request->record, 1));

    const auto got = server.requests("/worker").at(0);
    std::vector<std::string> names;
    for (const auto& f : got.fields) names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"msg", "ts", "e"}));
    EXPECT_EQ(got.field("e"), "4");
    const int64_t ts = std::stoll(got.field("ts"));
    // The clock goes on between sending and checking, so a difference of up to two seconds is
    // accepted.
    EXPECT_LE(std::llabs(ts - VornCore::getCurrentTimeStamp()), 2);
    EXPECT_FALSE(got.decrypted);

    // "msg" is the plain JSON of c, a and the signed d, with game text exactly as sent.
    const auto& msg = got.message;
    ASSERT_TRUE(msg.is_object());
    EXPECT_EQ(msg["c"], "uea");
    EXPECT_EQ(msg["a"], "fe");
    EXPECT_EQ(msg["d"]["text"], "a&b=c%d+e\nf \xC3\xA9");
    EXPECT_EQ(msg["d"]["hEngine"], "4");
    // The signature's time stamp is stored as text and read separately from ts here, hence the
    // tolerance of one second.
    EXPECT_LE(std::llabs(std::stoll(msg["d"]["hTs"].get<std::string>()) - ts), 1);
    EXPECT_EQ(got.signatureValid, true);

    // The caller's data map was signed in place, and is what was sent.
    EXPECT_EQ(request->dataObj(), msg["d"]);
    EXPECT_EQ(request->map()["d"], msg["d"]);

    const Hook hook = request->record->at(0);
    ASSERT_EQ(hook.kind, Hook::Success);
    const std::string reply = R"({"s":true,"c":"uea","a":"fe","d":{"echo":"a&b=c%d+e\nf é"}})";
    EXPECT_EQ(hook.response, reply);
    // Compares addresses: the hook receives the very metadata object of the request, not an equal
    // copy.
    EXPECT_EQ(hook.metaData.get(), request->metadata().get());
    EXPECT_TRUE(hook.onCallbackThread);
    EXPECT_TRUE(log.contains("[Vorn>vorn.baseWebRequest] => Request successful " + reply));
}

// One request per key-table index: key, IV and signing key all follow ts mod 4.
TEST_F(RequestTest, AnEncryptedRequestRoundTripsUnderTheKeyOfItsOwnTimeStamp) {
    const int64_t base = 1'700'000'000;  // divisible by 4
    for (int64_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The extra 500 ms shows that ts drops the fraction of a second; rounding up would give
        // base + i + 1 and select the next key. For i = 1 the clock reads 1700000001.5 s and ts
        // must be 1700000001, which is 1 mod 4.
        VornPlatform::Clock::setOverrideMs((base + i) * 1000 + 500);
        // Without this, at(0) below would return the request of the first round again.
        server.clearRequests();
        auto request = workerRequest(true);
        request->sendRequest();
        ASSERT_TRUE(waitForHooks(*request->record, 1));

        const auto got = server.requests("/worker").at(0);
        EXPECT_EQ(got.field("ts"), std::to_string(base + i));
        EXPECT_TRUE(got.decrypted) << "the server decrypts msg with the key of its ts";
        EXPECT_EQ(got.signatureValid, true);
        EXPECT_EQ(got.message["d"]["text"], "a&b=c%d+e\nf \xC3\xA9");
        // A JSON object starts with a brace, so finding none shows that msg is not the readable
        // message.
        EXPECT_EQ(got.field("msg").find('{'), std::string::npos) << "no plain JSON on the wire";

        const Hook hook = request->record->at(0);
        ASSERT_EQ(hook.kind, Hook::Success);
        EXPECT_EQ(hook.response, R"({"s":true,"c":"uea","a":"fe","d":{"echo":"a&b=c%d+e\nf é"}})")
            << "the reply arrives decrypted";
    }
}

TEST_F(RequestTest, AnEncryptedRequestIsNotSentWhenItCannotBeEncrypted) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string reason;
    };
    // Each case replaces the registered provider when its turn comes. The first leaves no provider
    // able to encrypt; the second has one whose encryption answers with an error text instead of
    // throwing, which must not be sent as if it were ciphertext.
    const std::vector<Case> cases = {
        {"the crypto slot holds the fallback provider",
         [] {
             VornCore::ProviderRegistry::shared().registerCryptoProvider(
                 std::make_shared<VornCore::DefaultCryptoProvider>());
         },
         "no crypto provider is registered to encrypt the request"},
        {"the provider answers with an error text",
         [] {
             // Just the encrypting function is replaced; the other three stay the real ones, so
             // the failure can come from nothing but the encryption.
             VornCore::PlovaCodeBridge::shared().registerPlovaCryptoProvider(
                 [](const std::string&, int32_t, const std::string&, const std::string&) {
                     return std::string("Error: Invalid key size");
                 },
                 &PlovaCode::iosRequestCryptoLogic::getDecryptedMessage,
                 &PlovaCode::iosRequestCryptoLogic::convertMapToJson,
                 &PlovaCode::iosRequestCryptoLogic::getFormattedMessage);
         },
         "the request could not be encrypted: Error: Invalid key size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        log.clear();
        auto request = workerRequest(true);
        request->sendRequest();
        // There is no wait here on purpose: the hook must already have run, on this thread.
        ASSERT_EQ(request->record->count(), 1u) << "onError is called before sendRequest returns";
        const Hook hook = request->record->at(0);
        EXPECT_EQ(hook.kind, Hook::Error);
        EXPECT_EQ(failureKind(hook.error), "encryption");
        EXPECT_EQ(hook.thread, std::this_thread::get_id());
        EXPECT_EQ(log.matching("Request unsuccessful "),
                  std::vector<std::string>{"[Vorn>vorn.baseWebRequest] => Request unsuccessful "
                                           "VornCore::RequestEncryptionError: " +
                                           c.reason});
    }
    // Checked after both cases. A count of zero requests alone could mean that one was still on
    // its way, so the executors must be idle too.
    EXPECT_EQ(VornPlatform::Executors::workInFlight(), 0) << "an exchange was handed over";
    EXPECT_EQ(server.requestCount(), 0u) << "nothing labelled as encrypted left in the clear";

    // A plain request still goes with the fallback provider in place (the tracking requests do).
    VornCore::ProviderRegistry::shared().registerCryptoProvider(
        std::make_shared<VornCore::DefaultCryptoProvider>());
    auto plain = workerRequest(false);
    plain->sendRequest();
    ASSERT_TRUE(waitForHooks(*plain->record, 1));
    EXPECT_EQ(plain->record->at(0).kind, Hook::Success);
}

// The failure handling table, for plain and encrypted requests.
TEST_F(RequestTest, RepliesOfEveryKindReachTheHooksAsTheTransportDelivers) {
    // One row of the table: the fault the server plays, whether the request is encrypted, and the
    // hook with its text that must follow.
    struct Case {
        std::string name;
        ServerFault fault;
        bool encrypt;
        Hook::Kind kind;
        std::string response;  // for a success; "Error" means: a decryption error text
    };
    // An HTTP status does not decide between the hooks: a 500 still counts as a delivered reply.
    // If the request was encrypted, its plain body fails to decrypt and the resulting error text
    // is delivered in its place.
    const std::vector<Case> cases = {
        {"status 500, plain: the body goes to onSuccess", ServerFault::Status500, false, Hook::Success,
         "Internal Server Error"},
        {"status 500, encrypted: the decryption's error text goes to onSuccess", ServerFault::Status500, true,
         Hook::Success, "Error"},
        {"garbage, plain", ServerFault::GarbageBody, false, Hook::Success, "}{<html>garbage"},
        {"a dropped connection goes to onError", ServerFault::DropConnection, true, Hook::Error, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFault(c.fault);
        // The log is emptied in each round so that the counts of exactly one line below refer to
        // this case.
        log.clear();
        auto request = workerRequest(c.encrypt);
        request->sendRequest();
        ASSERT_TRUE(waitForHooks(*request->record, 1));
        const Hook hook = request->record->at(0);
        EXPECT_EQ(hook.kind, c.kind);
        EXPECT_TRUE(hook.onCallbackThread);
        if (c.kind == Hook::Success) {
            if (c.response == "Error") {
                // Searching backwards from position 0 matches at the very start only, which makes
                // this a prefix test. The rest of the decryption error text is left open.
                EXPECT_EQ(hook.response.rfind("Error", 0), 0u) << hook.response;
            } else {
                EXPECT_EQ(hook.response, c.response);
            }
            EXPECT_EQ(log.matching("Request successful ").size(), 1u);
        } else {
            EXPECT_EQ(failureKind(hook.error), "transport");
            auto lines = log.matching("Request unsuccessful ");
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(
                lines[0].rfind(
                    "[Vorn>vorn.baseWebRequest] => Request unsuccessful VornCore::HttpTransportError: ", 0),
                0u)
                << lines[0];
        }
    }
}

TEST_F(RequestTest, AStalledOrRefusedServerEndsInOnError) {
    // The 300 ms limit is far below the server's delay of 5 s, so the stalled request ends within
    // the 3 s allowed for the hook.
    HttpSession::setTimeouts(2s, 300ms);
    server.setFault(ServerFault::SlowReply, 5s);
    auto slow = workerRequest(true);
    slow->sendRequest();

    LoopbackServer refusing;
    auto refused = workerRequest(true);
    // The URL is taken while the server is still running, since it contains the port. Stopping the
    // server afterwards leaves an address at which nothing listens.
    refused->setUrl(refusing.url("/worker"));
    refusing.stop();
    refused->sendRequest();

    ASSERT_TRUE(waitForHooks(*slow->record, 1, 3s));
    ASSERT_TRUE(waitForHooks(*refused->record, 1, 3s));
    EXPECT_EQ(failureKind(slow->record->at(0).error), "transport");
    EXPECT_EQ(failureKind(refused->record->at(0).error), "transport");
}

TEST_F(RequestTest, AFailedNetworkCheckCallsOnErrorWithNullBeforeSendRequestReturns) {
    // Forbidding cellular access is what makes the network check fail in this test.
    VornPlatform::NetworkSettings::setAllowsCellularAccess(false);
    auto request = workerRequest(true);
    request->sendRequest();
    ASSERT_EQ(request->record->count(), 1u);
    const Hook hook = request->record->at(0);
    EXPECT_EQ(hook.kind, Hook::Error);
    // A null error means that no exchange was attempted. A handler has to test for it before
    // rethrowing, because rethrowing a null exception_ptr is undefined.
    EXPECT_EQ(hook.error, nullptr);
    EXPECT_EQ(hook.thread, std::this_thread::get_id());
    EXPECT_TRUE(log.contains("[Vorn>vorn.baseWebRequest] => Request unsuccessful null"));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(RequestTest, AFailedHandOverIsLoggedAndReportedAndRunsNoHook) {
    // A bad URL is found when the exchange is handed over, after the message has been built.
    // sendRequest catches that exception, logs and reports it, and neither hook hears of it.
    auto request = workerRequest(false);
    request->setUrl("not a url");
    request->sendRequest();
    EXPECT_EQ(log.matching("sendRequest Error"),
              std::vector<std::string>{"[Vorn>vorn.baseWebRequest] => sendRequest Error not a url : "
                                       "std::invalid_argument: Invalid URL: not a url"});

    // A request that nothing owns could not outlive its send: refused the same way.
    RecordingRequest unowned;
    unowned.setUrl(server.url("/worker"));
    unowned.setShouldEncrypt(false);
    unowned.sendRequest();
    // The log was not cleared in between, so the two lines are one for each refused request.
    EXPECT_EQ(log.matching("sendRequest Error").size(), 2u);

    EXPECT_EQ(bridge->exceptions().size(), 2u);
    EXPECT_EQ(VornPlatform::Executors::workInFlight(), 0) << "an exchange was handed over";
    EXPECT_EQ(request->record->count(), 0u);
    EXPECT_EQ(unowned.record->count(), 0u);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Unlike a failed hand-over, an exception thrown by requestMessage is not caught by sendRequest:
// it passes through to the caller, and no hook runs.
TEST_F(RequestTest, AFailureWhileBuildingTheMessageReachesTheCaller) {
    struct Failing : RecordingRequest {
        VornCore::FormFields requestMessage() override { throw std::runtime_error("cannot build"); }
    };
    auto request = std::make_shared<Failing>();
    EXPECT_THROW(request->sendRequest(), std::runtime_error);
    EXPECT_EQ(request->record->count(), 0u);
}

TEST_F(RequestTest, BuildingTheMessageTwiceLeavesOneSetOfSignatureFieldsAndOneMessage) {
    auto request = workerRequest(false);
    // Set before the first build, so it must stay in front of c, a and d in the key order checked
    // below.
    request->map()["extra"] = "kept";
    request->requestMessage();
    // Moves the clock seven seconds on, so that the second build needs a new time stamp. With an
    // unchanged clock, a stale hTs left by the first build would go unnoticed.
    VornPlatform::Clock::setOverrideMs((VornCore::getCurrentTimeStamp() + 7) * 1000);
    VornCore::FormFields fields = request->requestMessage();

    std::vector<std::string> dataKeys;
    for (const auto& item : request->dataObj().items()) dataKeys.push_back(item.key());
    EXPECT_EQ(dataKeys, (std::vector<std::string>{"cli", "gid", "text", "n", "hInfo", "hTs", "hEngine"}));
    // The fields come from the second build, so equality shows that hTs was overwritten and not
    // kept or added twice.
    EXPECT_EQ(request->dataObj()["hTs"], fields["ts"]);
    std::vector<std::string> messageKeys;
    for (const auto& item : request->map().items()) messageKeys.push_back(item.key());
    EXPECT_EQ(messageKeys, (std::vector<std::string>{"extra", "c", "a", "d"}));
    EXPECT_EQ(DataMap::parse(fields["msg"]), request->map()) << "the JSON text is the whole map";
}

TEST_F(RequestTest, ARequestTheCallerDroppedStillHasItsReplyHandled) {
    // The delay keeps the exchange in flight while the test drops its own reference and looks at
    // the weak pointer.
    server.setFault(ServerFault::SlowReply, 200ms);
    auto request = workerRequest(true);
    // The record is held separately because the request, and with it the member pointing to the
    // record, may be gone when the hook calls are examined.
    std::shared_ptr<RecordingRequest::Record> record = request->record;
    std::weak_ptr<RecordingRequest> watch = request;
    request->sendRequest();
    request.reset();
    EXPECT_FALSE(watch.expired()) << "the request in flight keeps itself alive";
    ASSERT_TRUE(waitForHooks(*record, 1));
    EXPECT_EQ(record->at(0).kind, Hook::Success);
    // The hook has run by now, but the last reference may be released a little later, so expiry is
    // polled for up to two seconds.
    VornTest::runMainUntil([&] { return watch.expired(); }, 2s);
}

TEST_F(RequestTest, ASubclassSuppliesWhatIsSentThroughItsGetters) {
    // None of the matching setters is called on this object, so the values seen by the server can
    // come only from the overridden getters.
    struct Custom : RecordingRequest {
        std::string controller() const override { return "custom"; }
        std::string url() const override { return target; }
        bool shouldEncrypt() const override { return false; }
        VornCore::HeaderMap& header() override { return headers; }
        std::string target;
        VornCore::HeaderMap headers{{"X-Client", "vorn"}};
    };
    auto request = std::make_shared<Custom>();
    request->target = server.url("/worker");
    request->sendRequest();
    ASSERT_TRUE(waitForHooks(*request->record, 1));
    const auto got = server.requests("/worker").at(0);
    EXPECT_EQ(got.message["c"], "custom");
    EXPECT_EQ(got.header("X-Client"), "vorn");
    EXPECT_EQ(request->record->at(0).kind, Hook::Success);
}

// A reply is logged as a bounded prefix with its total length, however large it is.
TEST_F(RequestTest, ALargeReplyIsLoggedAsABoundedPrefixWithItsLength) {
    const std::string big =
        LoopbackServer::replyRecord(true, "uea", "fe", {{"blob", std::string(200000, 'b')}});
    server.onPost("/worker", [&](const ReceivedRequest&) { return ServerReply{200, big}; });
    auto request = workerRequest(false);
    request->sendRequest();
    ASSERT_TRUE(waitForHooks(*request->record, 1));
    // The limit applies to the log line alone.
    EXPECT_EQ(request->record->at(0).response, big) << "the handler still gets the whole reply";
    const auto lines = log.matching("Request successful ");
    ASSERT_EQ(lines.size(), 1u);
    // 1024 bytes of body, the log prefix and the length note together stay below 1200 bytes.
    EXPECT_LT(lines[0].size(), 1200u);
    EXPECT_NE(lines[0].find("Request successful " + big.substr(0, 1024) + "... (" +
                            std::to_string(big.size()) + " bytes)"),
              std::string::npos);
    // A prefix never ends inside a UTF-8 sequence.
    EXPECT_EQ(VornCore::bodyExcerpt("ab\xC3\xA9"
                                    "cd",
                                    3),
              "ab... (6 bytes)");
    // The limit counts bytes: these four fit a limit of 4 and come back without a suffix. In the
    // case above, a limit of 3 would split the two-byte character, so the cut moves back to after
    // "ab".
    EXPECT_EQ(VornCore::bodyExcerpt("ab\xC3\xA9", 4), "ab\xC3\xA9");
}
