/*
 * Exercises the HTTP transport with loopback servers: the encoding of form bodies, the handler
 * that each kind of reply or failure reaches, and the limits on size, time, redirects and
 * resending. A test starts an exchange with sendHttpRequest, and an Outcome turns the asynchronous
 * handler call into something the test thread can wait for. Handlers point into their Outcome, so
 * it must outlive the callbacks. The last tests compare form encoding, form decoding and JSON
 * reading with the libraries' own results, since the other tests rely on them.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LoopbackServer.h"
#include "SdkTest.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/requestHandler/HttpSession.h"
#include "core/vitals/requestHandler/IosNsRequestHandler.h"
#include "dispatch/Executors.h"
#include "network/NetworkSettings.h"

using namespace std::chrono_literals;
using VornCore::FormFields;
using VornCore::HttpSession;
using VornCore::HttpTransportError;
using VornCore::IosNsRequestHandler;
using VornTest::LoopbackServer;
using VornTest::ServerFault;

namespace {

// The outcome of one sendHttpRequest, filled on whatever thread the transport calls.
struct Outcome {
    // Guards the fields below, which the handler writes while the test thread may be waiting for
    // them.
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool success = false;
    std::string text;
    std::exception_ptr error;
    bool onCallbackThread = false;

    // The handler captures the raw this pointer, so the Outcome must not be moved or destroyed
    // while an exchange can still call it.
    IosNsRequestHandler::SuccessHandler onSuccess() {
        return [this](const std::string& t) { finish(true, t, nullptr); };
    }
    IosNsRequestHandler::ErrorHandler onError() {
        return [this](std::exception_ptr e) { finish(false, "", e); };
    }
    // Both handlers end here. The results are stored together with done under the lock, so a
    // waiter that sees done also sees the matching text and error.
    void finish(bool ok, const std::string& t, std::exception_ptr e) {
        std::lock_guard lock(mutex);
        done = true;
        success = ok;
        text = t;
        error = e;
        onCallbackThread = HttpSession::shared().isCallbackThread();
        cv.notify_all();
    }
    // Returns false when the time runs out. The predicate is checked before sleeping, so a handler
    // that ran before this call is not missed.
    bool wait(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, timeout, [&] { return done; });
    }
};

// Gives the transport's error code, or -1 for another exception type; libcurl's codes are not
// negative, so the two cannot be confused. The pointer must not be null.
int transportCode(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const HttpTransportError& t) {
        return t.code();
    } catch (...) {
        return -1;
    }
}

class TransportTest : public VornTest::SdkTest {
  protected:
    // Uses the fixture's single outcome, so one exchange has to finish before the next is sent.
    // Tests that run several exchanges and keep their results create their own Outcome objects.
    void send(const std::string& url, const FormFields& fields, const VornCore::HeaderMap& header = {}) {
        VornCore::sendWebRequest().sendHttpRequest(url, fields, header, outcome.onSuccess(),
                                                   outcome.onError(), "vorn", 0);
    }
    LoopbackServer server;
    Outcome outcome;
};

}  // namespace

TEST_F(TransportTest, EveryKeyAndValueIsFormEncodedSoTheServerDecodesExactlyWhatWasSent) {
    FormFields fields;
    fields["msg"] = "a&b=c";
    // The text %2B must arrive as these three characters and not as a plus, so its percent sign is
    // itself encoded, giving %252B on the wire.
    fields["pct"] = "100% sure %2B";
    fields["plus"] = "1+1 = 2";
    fields["lines"] = "first\nsecond\r\nthird";
    fields["text"] = "caf\xC3\xA9 \xE2\x82\xAC/?#";
    fields["k&=y"] = "key with separators";
    fields["empty"] = "";
    server.onPost("/form", [](const auto&) { return VornTest::ServerReply{200, "ok"}; });
    send(server.url("/form"), fields);
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.success);

    ASSERT_EQ(server.requests().size(), 1u);
    const auto got = server.requests().at(0);
    // Copied into a vector of pairs, the type in which the server records fields, so that order
    // and duplicates count in the comparison.
    std::vector<std::pair<std::string, std::string>> sent(fields.begin(), fields.end());
    EXPECT_EQ(got.fields, sent) << "the server's standard decoder must read back every field, in order";
    EXPECT_EQ(got.body,
              "msg=a%26b%3Dc&pct=100%25%20sure%20%252B&plus=1%2B1%20%3D%202&lines=first%0Asecond%0D%0Athird"
              "&text=caf%C3%A9%20%E2%82%AC%2F%3F%23&k%26%3Dy=key%20with%20separators&empty=");
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(TransportTest, AnEmptyMapIsSentAsAnEmptyBodyAndHeaderFieldsAreSet) {
    send(server.url("/tracking/pipeline"), {},
         {{"X-Game", "g1"}, {"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_TRUE(outcome.wait());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, "");
    EXPECT_EQ(server.requests()[0].header("X-Game"), "g1");
}

// The failure table of the transport: what reaches which handler, always on the session's thread.
TEST_F(TransportTest, RepliesOfEveryKindReachTheRightHandlerOnTheCallbackThread) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        bool success;
        std::string text;  // for success
        int errorCode;     // for failure
    };
    LoopbackServer refusing;
    // Taken before stop, because the port is known while the server runs; afterwards nothing
    // listens at this address.
    const std::string refusedUrl = refusing.url("/tracking/rest");
    refusing.stop();
    // Not const: the last case points it at the stopped server, and the loop reads it after
    // arrange has run.
    std::string url = server.url("/tracking/pipeline");
    // The cases build on one another. A fault stays in force until it is replaced, so the empty
    // body case clears it before installing its own handler, and the case after that relies on the
    // cleared fault.
    const std::vector<Case> cases = {
        {"status 500 goes to onSuccess with its body", [&] { server.setFault(ServerFault::Status500); }, true,
         "Internal Server Error", 0},
        {"a garbage body is handed on", [&] { server.setFault(ServerFault::GarbageBody); }, true,
         "}{<html>garbage", 0},
        {"an empty body is the empty text",
         [&] {
             server.setFault(ServerFault::None);
             server.onPost("/tracking/pipeline", [](const auto&) { return VornTest::ServerReply{204, ""}; });
         },
         true, "", 0},
        {"a body that is not UTF-8 is the text null",
         [&] {
             server.onPost("/tracking/pipeline", [](const auto&) {
                 return VornTest::ServerReply{200, "\xFF\xFE"};
             });
         },
         true, "null", 0},
        {"a dropped connection is a transport error", [&] { server.setFault(ServerFault::DropConnection); },
         false, "", 18 /* CURLE_PARTIAL_FILE */},
        {"a refused connection is a transport error", [&] { url = refusedUrl; }, false, "",
         7 /* CURLE_COULDNT_CONNECT */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Without this reset, wait would return at once with the result of the previous case. No
        // exchange is running at this point, so no lock is needed.
        outcome.done = false;
        send(url, {{"data", "{}"}});
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_TRUE(outcome.onCallbackThread);
        if (c.success) {
            EXPECT_EQ(outcome.text, c.text);
        } else {
            EXPECT_EQ(transportCode(outcome.error), c.errorCode);
        }
    }
}

TEST_F(TransportTest, AStalledServerTimesOutAsATransportError) {
    HttpSession::setTimeouts(2s, 300ms);
    server.setFault(ServerFault::SlowReply, 5s);
    // A steady clock is used because adjustments of the system time must not affect the measured
    // duration.
    auto start = std::chrono::steady_clock::now();
    send(server.url("/tracking/rest"), {{"data", "{}"}});
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(transportCode(outcome.error), 28 /* CURLE_OPERATION_TIMEDOUT */);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(TransportTest, AFailedNetworkCheckCallsOnErrorWithNullAtOnceOnTheCallersThread) {
    VornPlatform::NetworkSettings::setAllowsCellularAccess(false);
    send(server.url("/tracking/rest"), {{"data", "{}"}});
    // Read without waiting or locking: the handler has to run on this very thread, before send
    // returns.
    ASSERT_TRUE(outcome.done) << "must be called before sendHttpRequest returns";
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.error, nullptr);
    EXPECT_FALSE(outcome.onCallbackThread);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(TransportTest, AUriThatIsNoHttpUrlFailsToTheCallerAndCallsNoHandler) {
    // Each text fails in its own way: no text at all, no scheme, two schemes other than HTTP, and
    // a scheme without a host. All must throw before anything is queued.
    for (const std::string uri : {"", "not a url", "ftp://127.0.0.1/x", "file:///etc/passwd", "http://"}) {
        SCOPED_TRACE(uri);
        EXPECT_THROW(send(uri, {{"data", "{}"}}), std::invalid_argument);
    }
    EXPECT_EQ(VornPlatform::Executors::workInFlight(), 0) << "an exchange was handed over";
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(server.requestCount(), 0u);
}

namespace {

// An HTTPS server on 127.0.0.1 whose certificate nobody trusts (self-signed, made here).
class UntrustedTlsServer {
  public:
    // Creates a key and a certificate, writes both to a temporary directory, starts the server
    // from those files and returns once it is accepting connections.
    UntrustedTlsServer() : dir_(VornTest::makeTempDir("vorn-tls")) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from now for 3600 seconds, so that the missing trust and not an expired date is
        // what the client objects to.
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        // Points into the certificate, which keeps ownership, so the name is not freed separately.
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, and the key that signs is the certificate's own:
        // that makes it self-signed.
        X509_set_issuer_name(cert, name);
        // Signing comes last because the signature covers the fields set above; a later change
        // would invalidate it.
        X509_sign(cert, key, EVP_sha256());
        FILE* f = std::fopen((dir_ + "/cert.pem").c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        f = std::fopen((dir_ + "/key.pem").c_str(), "w");
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        // Both objects have been written out by now, and the server loads its own copies from the
        // files.
        X509_free(cert);
        EVP_PKEY_free(key);

        server_ =
            std::make_unique<httplib::SSLServer>((dir_ + "/cert.pem").c_str(), (dir_ + "/key.pem").c_str());
        server_->Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            // Any POST that gets through the handshake sets this flag, whatever its path.
            reached_ = true;
            res.set_content("secret reply", "text/plain");
        });
        // Binding happens here and not in the thread, so the port is known before url can be
        // called.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Waits for the accept loop, so that neither a test nor the destructor meets a server that
        // has not started.
        VornTest::pollUntil([this] { return server_->is_running(); });
    }
    // Stopping makes the listening call return, which lets join finish. Only then is the directory
    // removed, with the error_code overload so that a failed removal cannot throw out of the
    // destructor.
    ~UntrustedTlsServer() {
        server_->stop();
        thread_.join();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/tracking/rest"; }
    bool reached() const { return reached_; }

  private:
    std::string dir_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    // Atomic because the server's thread writes it and the test thread reads it.
    std::atomic<bool> reached_{false};
};

}  // namespace

TEST_F(TransportTest, AnUntrustedCertificateIsATransportErrorAndNoRequestGetsThrough) {
    UntrustedTlsServer tls;
    send(tls.url(), {{"data", "{\"d\":\"private\"}"}});
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(transportCode(outcome.error), 60 /* CURLE_PEER_FAILED_VERIFICATION */);
    // The client gives up during the TLS handshake, before any HTTP request is written, so the
    // private body never leaves it.
    EXPECT_FALSE(tls.reached());
}

// --- Hostile servers: replies past the size limit, dropped connections, redirects. ---

std::string failureMessage(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
}

// Waits until the session's callback thread has finished every earlier completion (it runs them
// one at a time), so that it holds no copy of an earlier outcome any more.
void settleCallbacks(LoopbackServer& server) {
    Outcome last;
    // Turns off the hostile behaviour left by the test, so that this closing exchange can complete
    // normally.
    server.setHostile(VornTest::HostileReply::None);
    VornCore::sendWebRequest().sendHttpRequest(server.url("/tracking/pipeline"), {}, {}, last.onSuccess(),
                                               last.onError(), "vorn", 0);
    ASSERT_TRUE(last.wait());
}

TEST_F(TransportTest, AReplyPastTheDecodedSizeLimitEndsAsATransportFailure) {
    using VornTest::HostileReply;
    struct Case {
        std::string name;
        size_t limit;  // 0: the default setting
        HostileReply reply;
        size_t bytes;
        bool passes;
    };
    // The rows with limit 0 have to come first: a lowered limit stays set for the rows that
    // follow. Refused bodies go as little as one byte over, such as 1048577 bytes against a limit
    // of 1048576, and bodies of exactly the limit pass.
    const std::vector<Case> cases = {
        {"a plain body above the default 16 MiB", 0, HostileReply::HugeBody, (size_t{16} << 20) + 1, false},
        {"a gzip body inflating to 256 MiB", 0, HostileReply::GzipBomb, size_t{256} << 20, false},
        {"a plain body above a lowered limit", 1 << 20, HostileReply::HugeBody, (1 << 20) + 1, false},
        {"a gzip body above a lowered limit", 1 << 20, HostileReply::GzipBomb, 2 << 20, false},
        {"a plain body of exactly the limit", 1 << 20, HostileReply::HugeBody, 1 << 20, true},
        {"a gzip body of exactly the limit", 1 << 20, HostileReply::GzipBomb, 1 << 20, true},
    };
    EXPECT_EQ(VornCore::VornSettings::maxResponseBytes(), size_t{16} << 20);
    std::vector<std::unique_ptr<Outcome>> results;  // kept until the callback thread is done with them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.limit) VornCore::VornSettings::setMaxResponseBytes(c.limit);
        server.setHostile(c.reply, c.bytes);
        Outcome& result = *results.emplace_back(std::make_unique<Outcome>());
        VornCore::sendWebRequest().sendHttpRequest(server.url("/big"), {{"k", "v"}}, {}, result.onSuccess(),
                                                   result.onError(), "vorn", 0);
        // Longer than the default wait, since the largest reply inflates to 256 MiB if nothing
        // stops it.
        ASSERT_TRUE(result.wait(30s));
        EXPECT_EQ(result.success, c.passes);
        if (c.passes) {
            // For a gzip reply, bytes is the inflated size, so the limit and this check both
            // concern the decoded text rather than what was transferred.
            EXPECT_EQ(result.text.size(), c.bytes);
        } else {
            ASSERT_TRUE(result.error);
            // The code libcurl uses when received data is not accepted by the write callback; the
            // message tells this case apart from other write errors.
            EXPECT_EQ(transportCode(result.error), CURLE_WRITE_ERROR);
            const size_t limit = c.limit ? c.limit : size_t{16} << 20;
            EXPECT_EQ(failureMessage(result.error),
                      "the reply exceeds the limit of " + std::to_string(limit) + " bytes");
        }
    }
    settleCallbacks(server);
}

// A reused keep-alive connection that closes after the body: the client must not send it again.
TEST_F(TransportTest, APostWhoseConnectionDropsAfterTheBodyReachesTheServerOnce) {
    LoopbackServer keepAlive(VornTest::LoopbackOptions{true});
    Outcome first;
    VornCore::sendWebRequest().sendHttpRequest(keepAlive.url("/tracking/pipeline"), {{"n", "1"}}, {},
                                               first.onSuccess(), first.onError(), "vorn", 0);
    ASSERT_TRUE(first.wait());
    // The first exchange must succeed, as it leaves behind the open connection that the second one
    // is meant to reuse.
    ASSERT_TRUE(first.success);

    keepAlive.setHostile(VornTest::HostileReply::DropAfterBody);
    Outcome second;
    VornCore::sendWebRequest().sendHttpRequest(keepAlive.url("/tracking/pipeline"), {{"n", "2"}}, {},
                                               second.onSuccess(), second.onError(), "vorn", 0);
    ASSERT_TRUE(second.wait());
    EXPECT_FALSE(second.success);
    // The connection closed without a single reply byte. On a reused connection a client may take
    // this for a stale connection and repeat the request, which for a POST could apply it twice.
    EXPECT_EQ(transportCode(second.error), CURLE_GOT_NOTHING);
    // The server records a request before it drops the connection, so a resend within the
    // exchange would be recorded before the exchange ended.
    int arrivals = 0;
    // Counts by the value of n, because the server has also recorded the first request.
    for (const auto& r : keepAlive.requests()) arrivals += r.field("n") == "2" ? 1 : 0;
    EXPECT_EQ(arrivals, 1);
    // The handlers point at first and second, which are locals, so the callback thread must be
    // done with them before the test returns.
    settleCallbacks(keepAlive);
}

TEST_F(TransportTest, APostFollowsNoRedirectAndItsBodyReachesNoOtherHost) {
    LoopbackServer other;
    const std::vector<std::string> targets = {
        other.url("/tracking/rest"),                                            // another port
        "http://localhost:" + std::to_string(other.port()) + "/tracking/rest",  // another host name
        "/tracking/pipeline",                                                   // the same server
    };
    std::vector<std::unique_ptr<Outcome>> results;  // kept until the callback thread is done with them
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        server.clearRequests();
        server.redirectTo(target);
        Outcome& result = *results.emplace_back(std::make_unique<Outcome>());
        VornCore::sendWebRequest().sendHttpRequest(server.url("/tracking/rest"), {{"data", "signed"}}, {},
                                                   result.onSuccess(), result.onError(), "vorn", 0);
        ASSERT_TRUE(result.wait());
        EXPECT_FALSE(result.success);
        ASSERT_TRUE(result.error);
        // No redirect is allowed at all, so the first one already exceeds the permitted number.
        EXPECT_EQ(transportCode(result.error), CURLE_TOO_MANY_REDIRECTS);
        // For the target on the same server, a followed redirect would show up here as a second
        // request.
        EXPECT_EQ(server.requestCount(), 1u);
    }
    // Checked once after the loop, since this server's requests are not cleared between the
    // targets.
    EXPECT_EQ(other.requestCount(), 0u);
    server.redirectTo("", 0);
    settleCallbacks(server);
}

// The protocol list depends on the scheme of the first URL, compared without regard to case.
// Starting from https, a redirect may not fall back to plain http; starting from http, both are
// allowed. No connection is made here.
TEST(RedirectPolicy, AGetFromAnHttpsUrlIsRedirectedOnlyToHttps) {
    EXPECT_STREQ(HttpSession::redirectProtocols("https://config.example.invalid/f.json"), "https");
    EXPECT_STREQ(HttpSession::redirectProtocols("HTTPS://config.example.invalid/f.json"), "https");
    EXPECT_STREQ(HttpSession::redirectProtocols("http://127.0.0.1:8080/f.json"), "http,https");
}

// A form value is encoded byte for byte as the HTTP library's own escaper encodes it: every byte
// value, UTF-8 text, and a value past the escaper's int length limit in pieces.
TEST(FormEncoding, AValueIsEncodedAsTheHttpLibrarysEscaperEncodesIt) {
    const auto libraryEscape = [](std::string_view text) {
        // A length of 0 makes the function measure the text with strlen, which for the empty
        // std::string used below still gives the empty text.
        char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
        std::string out = escaped ? escaped : "<out of memory>";
        // The buffer was allocated by libcurl and has to be released with its own function.
        curl_free(escaped);
        return out;
    };
    std::string everyByte;
    // The counter is an int because a char cannot reach 256, and the loop would not end.
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    for (const std::string& value :
         {everyByte,
          std::string("caf\xC3\xA9 \xE2\x82\xAC/?#&=+%\n") + std::string(5000, 'z') + "\xF0\x9F\x8E\xAE",
          std::string("a:b:c^-._~"), std::string()}) {
        EXPECT_EQ(IosNsRequestHandler::formEncode(value), libraryEscape(value));
    }
    EXPECT_EQ(IosNsRequestHandler::formEncode("caf\xC3\xA9 /?#&=+%\n~"),
              "caf%C3%A9%20%2F%3F%23%26%3D%2B%25%0A~");
}

// The loopback server reads a form body as the HTTP library's URL decoder reads each key and
// value: "+" as a space, "%XX" as its byte, a "%" that starts no escape as itself, and "%u" escapes.
TEST(FormEncoding, TheLoopbackServerDecodesABodyAsTheHttpLibrarysDecoderDoes) {
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    // Bodies as lists of encoded key and value, a missing "=" as no value.
    using Field = std::pair<std::string, std::optional<std::string>>;
    // Besides ordinary fields, the rows hold escapes that are cut off or not hexadecimal, empty
    // and repeated keys, and one value of more than 70000 bytes. A key without an equals sign must
    // still come out as a field with an empty value.
    const std::vector<std::vector<Field>> bodies = {
        {{"k", IosNsRequestHandler::formEncode(everyByte)}},
        {{"a", "1+1"}, {"b", "%2b%2B"}, {"c", std::nullopt}},
        {{"pct", "100%"}, {"x", "%4"}, {"y", "%zz"}, {"z", "%%41"}, {"w", "%4g"}},
        {{"u", "%u00e9%u20AC"}, {"v", "%u12"}, {"w", "%uzzzz"}},
        {{"", ""}, {"", std::nullopt}, {"empty", ""}},
        {{"big", std::string(70000, 'r') + "%5E"}},
    };
    for (const auto& fields : bodies) {
        std::string body;
        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& [key, value] : fields) {
            // The separator goes before every field but the first. Whether a field came before is
            // told by expected, since an empty key without a value adds nothing to body. The row
            // of empty keys thus becomes "=&&empty=".
            body += (body.empty() && expected.empty() ? "" : "&") + key + (value ? "=" + *value : "");
            // Key and value are decoded separately, after the split, so an encoded & or = inside
            // them cannot be taken for a separator. The flag true turns a plus into a space.
            expected.emplace_back(httplib::detail::decode_url(key, true),
                                  value ? httplib::detail::decode_url(*value, true) : "");
        }
        SCOPED_TRACE(body.substr(0, 60));
        EXPECT_EQ(VornTest::LoopbackServer::decodeForm(body), expected);
    }
}

// The loopback server reads a request's message as the JSON library reads it: the same values in
// the same order, each number of the same kind, and nothing for text that is no JSON.
TEST(MessageReading, TheLoopbackServerReadsAMessageAsTheJsonLibraryDoes) {
    // Each value with its kind, so that 1 as unsigned and 1 as signed do not pass for one another.
    const std::function<std::string(const nlohmann::ordered_json&)> typed =
        [&](const nlohmann::ordered_json& v) {
            std::string out = std::string(v.type_name()) + (v.is_number_unsigned()  ? "u"
                                                            : v.is_number_integer() ? "i"
                                                                                    : "");
            // Objects and arrays list their members recursively in stored order, so {"a":[1]}
            // becomes object{a:array[numberu=1,],} and a changed order or kind changes the text.
            if (v.is_structured()) {
                out += v.is_object() ? "{" : "[";
                for (auto it = v.begin(); it != v.end(); ++it)
                    out += (v.is_object() ? it.key() + ":" : "") + typed(*it) + ",";
                return out + (v.is_object() ? "}" : "]");
            }
            return out + "=" + v.dump();
        };
    // The numbers include both sides of the integer limits: 18446744073709551615 still fits an
    // unsigned 64-bit integer, while one more, or -9223372036854775809, has to become a double.
    // The last four texts are cut off, not valid UTF-8, empty or no JSON.
    for (const std::string& text :
         {std::string(R"({"c":"trk","a":"sync","d":{"tr":")") + std::string(60000, 'r') +
              R"(^","tid":"7","n":3}})",
          std::string(
              R"({"z":1,"a":-1,"m":1.5,"e":2e3,"u":18446744073709551615,"big":18446744073709551616})"),
          std::string(
              R"({"neg":-9223372036854775809,"zero":0,"minusZero":-0,"minusZeroF":-0.0,"tiny":5e-324})"),
          std::string(
              R"({"k":1,"k":2,"esc":"\u00e9\ud83c\udfae\"\\\/\n","t":true,"f":false,"n":null,"l":[[],{}]})"),
          std::string("  [1, \"two\", {\"x\": [null]}]  "), std::string("\xEF\xBB\xBF{\"bom\":1}"),
          std::string("{\"open\":"), std::string("{\"bad\":\"\xC3\x28\"}"), std::string(),
          std::string("nope")}) {
        SCOPED_TRACE(text.substr(0, 60));
        // With exceptions off, a failed parse gives a discarded value. It has a type name and a
        // dump of its own, so refused texts pass through the same comparison as the others.
        const auto expected = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
        EXPECT_EQ(typed(VornTest::LoopbackServer::parseJson(text)), typed(expected));
    }
}
