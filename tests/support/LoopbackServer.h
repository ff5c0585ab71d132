#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeyTableFixture.h"

namespace VornTest {

// One request as the loopback server received it.
struct ReceivedRequest {
    std::string method;  // "GET" or "POST"
    std::string path;    // "/tracking/rest"
    std::string body;    // the raw body bytes
    std::multimap<std::string, std::string> headers;
    // The form fields of a POST body, decoded by a standard form decoder, in body order.
    std::vector<std::pair<std::string, std::string>> fields;

    // The message {"c","a","d"}: the JSON of the "data" field (tracking form), or the decrypted
    // "msg" of an envelope ("msg", "ts", "e"); null when the body holds neither or it is no JSON.
    nlohmann::ordered_json message;
    // The request came as an envelope whose "msg" the server decrypted with its key table.
    bool decrypted = false;
    // The outcome of checking the message signature of message["d"] against the key table:
    // empty when the server has no key table or "d" carries no signature.
    std::optional<bool> signatureValid;

    // The first form field named `name`, "" when there is none.
    std::string field(const std::string& name) const;
    bool hasField(const std::string& name) const;
    std::string header(const std::string& name) const;
};

// What the server sends back.
struct ServerReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // For a request that came as an envelope the server decrypted: encrypt `body` with the key of
    // the request's own "ts", as the maker's encrypted services answer.
    bool encryptForEnvelope = true;
};

// The key material the server shares with the SDK: the same table the SDK reads from its key-table
// file (four AES keys as Base64, four IVs as Base64, four signing keys), indexed by ts mod 4.
using ServerKeyTable = KeyTableFixture::Table;

// Ways the server can be told to misbehave, for every following request until set back to None.
enum class ServerFault {
    None,
    Status500,       // status 500 with a plain-text body
    GarbageBody,     // status 200 with a body that is no JSON
    SlowReply,       // the normal reply after the fault delay
    DropConnection,  // headers promise a body, then the connection is closed
};

// Replies of a server that means harm, for every following request until set back to None.
enum class HostileReply {
    None,
    HugeBody,       // status 200 with a body of the given number of bytes, streamed
    GzipBomb,       // status 200, "Content-Encoding: gzip": the given number of zero bytes once
                    // inflated, about a thousandth of that on the wire
    DropAfterBody,  // reads the whole request, then closes the connection without a reply
    Redirect,       // status 307 to the given location (see redirectTo)
};

// How the server is built. With keepAlive a connection serves many requests (as a real server's
// does), so a client may reuse it; stopping then takes up to a second longer.
struct LoopbackOptions {
    bool keepAlive = false;
};

// Ways the experiment worker (serveExperimentWorker) can be told to answer wrongly, for every
// following worker request until set back to None. The reply stays encrypted and well-formed
// otherwise.
enum class WorkerFault {
    None,
    Unsuccessful,    // "s" false (an "fe" reply still carries the assignments)
    NoTimestamp,     // the reply lacks "ts"
    UserExpNotJson,  // an "fe" reply whose "userExp" is no JSON text
    BadItem,         // an "fe" reply whose assignments end in an item with a variant that is no number
};

// The maker's servers on 127.0.0.1 with an ephemeral port, for tests: configuration files by GET
// from a folder, the form POSTs of the tracking paths answered as the tracking server answers,
// any other path through a handler, and faults on demand. Every request is recorded. Stopping it
// makes its port refuse connections. Thread-safe; the test thread may block in waitForRequests.
//
// With the environment variable VORN_TEST_REPLY_DELAY_MS set to a count of milliseconds, the
// request layer of a process that makes a server pauses that long between logging a reply and
// handing it on (BaseWebRequest::setHandOffDelay): a test that takes the log line for the reply's
// effect then fails. CTest runs the suites with network replies so too (label "reply-delay").
class LoopbackServer {
  public:
    using Handler = std::function<ServerReply(const ReceivedRequest&)>;

    LoopbackServer();  // listening when it returns; fails the construction when it cannot bind
    explicit LoopbackServer(LoopbackOptions options);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const;
    std::string baseUrl() const;                     // "http://127.0.0.1:<port>"
    std::string url(const std::string& path) const;  // baseUrl() + path (path starts with "/")

    // GET requests are served from this folder (default: an empty temporary folder of its own).
    void serveFilesFrom(const std::string& dir);
    std::string filesRoot() const;
    // Writes a file below the served folder (creating directories) so that GET /<relativePath>
    // returns it.
    void putFile(const std::string& relativePath, const std::string& content);
    // Publishes a runtime document where the configuration server keeps it, for a configuration
    // base of url("/misc_web_server/"): configs/<envWord>/runtimes/<gameShortName>[/<cli>]/
    // current/config.json, the client level when `cli` is given. Returns that path.
    std::string putRuntimeDocument(const std::string& envWord, const std::string& gameShortName,
                                   const std::string& document,
                                   const std::optional<std::string>& cli = std::nullopt);

    // Answers POSTs on `path` with `handler`, in place of the default for that path. Defaults:
    // "/tracking/rest" and "/tracking/neglected_tracking" acknowledge the batch (trackingAck),
    // "/tracking/pipeline" answers {"s":true,"c":<c>,"a":<a>,"d":{}}; any other path 404.
    void onPost(const std::string& path, Handler handler);

    // Enables the signature check and the decryption of envelopes, and encrypted replies to them.
    void useKeyTable(ServerKeyTable table);

    void setFault(ServerFault fault, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // On: replies under 1 KiB are compressed too when the client offers an encoding, as the HTTP
    // library does with every body it holds whole (how this server answered before it sent small
    // replies as they are). Off by default; a benchmark's reference turns it on.
    void compressSmallReplies(bool on);

    // Hostile replies in place of the normal ones (every request is still recorded first).
    // `bytes` is the body size of HugeBody and the inflated size of GzipBomb.
    void setHostile(HostileReply reply, size_t bytes = 0);
    // Answers the next `times` requests (every one when negative) with status 307 to `location`
    // (an absolute URL, or a path of this server), then serves normally again.
    void redirectTo(const std::string& location, int times = -1);
    // Answers POSTs on `path` as the maker's experiment worker answers controller "uea" (needs a
    // key table): the envelope must decrypt and its "d" carry a valid signature, else the reply
    // is {"s":false} (or status 400 for an envelope that does not decrypt). "ue" keeps the
    // player's assignments (d.userExp, "name:version:variant" items joined with ",") under the
    // player's d.sid; "fe" answers d.userExp = the JSON text {"s": sid, "e": assignments} of that
    // player, {"e": ""} for a player it has never seen. Every reply carries "ts" = now in seconds
    // and is encrypted with the key of the request's own "ts".
    void serveExperimentWorker(const std::string& path);
    void setWorkerFault(WorkerFault fault);
    // The assignments the worker keeps for player `sid`; nullopt for a player it has never seen.
    std::optional<std::string> workerAssignments(const std::string& sid) const;
    // Gives player `sid` these assignments, as if another device had pushed them.
    void setWorkerAssignments(const std::string& sid, const std::string& assignments);

    std::vector<ReceivedRequest> requests() const;
    std::vector<ReceivedRequest> requests(const std::string& path) const;
    size_t requestCount() const;
    // Blocks until at least `count` requests have arrived (any path) or `timeout` passes.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Until `count` requests to `path` have arrived.
    bool waitForRequests(const std::string& path, size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clearRequests();

    // Stops listening; from then on connections to the port are refused. Idempotent.
    void stop();

    // The maker's reply record {"s","c","a","d"} with text values in "d".
    static std::string replyRecord(bool success, const std::string& controller, const std::string& action,
                                   const std::map<std::string, std::string>& data = {});
    // The tracking server's acknowledgement of a batch: success, the message's controller and
    // action, "savedCount" = the number of records in d.tr (each ends in "^"), "lastSync" = now
    // in seconds and "trackId" = d.tid + savedCount - 1.
    static ServerReply trackingAck(const ReceivedRequest& request);
    // The experiment worker's reply record {"s","c","a","d","ts"} with text values in "d"; `ts`
    // absent leaves the key out.
    static std::string workerReply(bool success, const std::string& controller, const std::string& action,
                                   const std::map<std::string, std::string>& data, std::optional<int64_t> ts);

    // `text` read as nlohmann::ordered_json::parse(text, nullptr, false) reads it, value for value
    // and number type for number type (a discarded value for text that is no JSON).
    static nlohmann::ordered_json parseJson(const std::string& text);

    // The fields of a form body ("k=v&k2=v2"), in order, each key and value decoded as the HTTP
    // library's URL decoder decodes it ("+" a space).
    static std::vector<std::pair<std::string, std::string>> decodeForm(std::string_view body);

    // The signature the maker's server expects in d.hInfo for `data` under `table`, or nullopt
    // when d has no "hTs".
    static std::optional<std::string> expectedSignature(const nlohmann::ordered_json& data,
                                                        const ServerKeyTable& table);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace VornTest
