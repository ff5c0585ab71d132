#include "LoopbackServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <simdjson.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "SdkTest.h"
#include "ServerCrypto.h"
#include "TestFiles.h"
#include "core/vitals/requestHandler/BaseWebRequest.h"
#include "core/vitals/requestHandler/BaseWebResponse.h"

namespace VornTest {
namespace fs = std::filesystem;

namespace {

// Gives -1 for a character that is no hex digit, by which decodeFormField leaves a malformed
// escape such as "%G1" as it stands.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One form field decoded as the HTTP library's decoder reads it: "+" is a space, "%XX" a byte and
// anything else itself. A field with a "%u" escape is left to that decoder whole. An upload's
// fields run to tens of kilobytes, which the library's decoder builds a character at a time.
std::string decodeFormField(std::string_view text) {
    std::string out;
    // Decoding never lengthens the text, so one buffer of the input's size is enough; it is cut to
    // the written length at the end. "a%20b" takes 5 characters in and leaves 3.
    out.resize(text.size());
    size_t written = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out[written++] = ' ';
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == 'u') {
            // Starts again from the whole field and drops what was decoded so far.
            return httplib::detail::decode_url(std::string(text), true);
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter "A". The two digits are skipped here and the
            // "%" by the loop's own step.
            out[written++] = static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out[written++] = c;
        }
    }
    out.resize(written);
    return out;
}

}  // namespace

// Splits at "&" and at the first "=" of each piece before decoding, so an escaped "%26" or "%3D"
// inside a value does not split it. "a=1&b" gives (a, 1) and (b, empty). Order and repeated names
// are kept, and a trailing "&" adds a field with empty name and value.
std::vector<std::pair<std::string, std::string>> LoopbackServer::decodeForm(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (body.empty()) return fields;
    size_t start = 0;
    // The comparison includes the end so that an empty piece after a last "&" still counts; the
    // step past the end then finishes the loop.
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        if (amp == std::string_view::npos) amp = body.size();
        const std::string_view pair = body.substr(start, amp - start);
        const size_t eq = pair.find('=');
        const std::string_view key = eq == std::string_view::npos ? pair : pair.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        fields.emplace_back(decodeFormField(key), decodeFormField(value));
        start = amp + 1;
    }
    return fields;
}

namespace {

// A value of the fast parser's document as the JSON library's own parser would have made it.
// Throws for what that parser reads apart from the library: a zero number with a sign ("-0" is
// an integer there, a float here).
nlohmann::ordered_json toJson(simdjson::dom::element e) {
    switch (e.type()) {
        case simdjson::dom::element_type::ARRAY: {
            auto out = nlohmann::ordered_json::array();
            const simdjson::dom::array items(e);
            for (simdjson::dom::element item : items) out.push_back(toJson(item));
            return out;
        }
        case simdjson::dom::element_type::OBJECT: {
            auto out = nlohmann::ordered_json::object();
            // A key given twice keeps its first place and its last value, as the library's does.
            const simdjson::dom::object fields(e);
            for (const auto& field : fields) out[std::string(field.key)] = toJson(field.value);
            return out;
        }
        case simdjson::dom::element_type::STRING:
            return std::string(std::string_view(e));
        case simdjson::dom::element_type::INT64: {
            const auto n = static_cast<int64_t>(e);
            // The library's parser stores integers that are not negative as unsigned, and its type
            // checks can tell the two apart.
            if (n >= 0) return static_cast<uint64_t>(n);
            return n;
        }
        case simdjson::dom::element_type::UINT64:
            return static_cast<uint64_t>(e);
        case simdjson::dom::element_type::DOUBLE: {
            const auto d = static_cast<double>(e);
            // parseJson catches this and has the library read the whole text again.
            if (d == 0 && std::signbit(d)) throw std::invalid_argument("a signed zero");
            return d;
        }
        case simdjson::dom::element_type::BOOL:
            return static_cast<bool>(e);
        case simdjson::dom::element_type::NULL_VALUE:
            break;
    }
    return nullptr;
}

}  // namespace

// `text` as nlohmann::ordered_json::parse reads it without exceptions (a discarded value for text
// that is no JSON). An upload's message carries a batch of tens of kilobytes, which the library's
// parser reads a character at a time: a parser made for speed reads it first, and whatever that
// one does not take (text that is no JSON, numbers out of its range) goes to the library's.
nlohmann::ordered_json LoopbackServer::parseJson(const std::string& text) {
    // The parsed document lives in the parser's own buffers until its next parse. One parser per
    // thread keeps server threads from overwriting each other's document, and toJson copies
    // everything out before the function returns.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.parse(text).get(document) == simdjson::SUCCESS) {
        try {
            return toJson(document);
        } catch (const std::invalid_argument&) {
            // read by the library below
        }
    }
    return nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
}

namespace {

// A path below the served folder: no "..", "." or empty segment, nothing absolute.
bool isSafeRelativePath(const std::string& rel) {
    for (const auto& part : fs::path(rel)) {
        std::string p = part.string();
        if (p.empty() || p == ".." || p == "." || p == "/") return false;
    }
    return true;
}

// `bytes` zero bytes, gzip-compressed.
std::string gzipOfZeros(size_t bytes) {
    z_stream z{};
    // A window of 15 bits is zlib's largest; adding 16 asks for a gzip wrapper instead of a zlib
    // one.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("loopback server: cannot start gzip");
    // One block of 1 MiB is fed again and again, so the input's memory does not grow with `bytes`.
    const std::string zeros(size_t{1} << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    size_t left = bytes;
    int flush = Z_NO_FLUSH;
    do {
        const size_t piece = std::min(left, zeros.size());
        left -= piece;
        // The last piece carries Z_FINISH, which writes the gzip trailer. For 2.5 MiB the pieces
        // are 1, 1 and 0.5 MiB; for 0 bytes a single empty piece still gives a complete gzip
        // stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(piece);
        // A full output buffer can mean that zlib holds more, so it is drained until a call leaves
        // room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// Closes, without a reply, the server's end of the connection from 127.0.0.1:`remotePort` to
// `localPort`: the socket is found among the process's open descriptors by its two addresses.
void dropConnection(int localPort, int remotePort) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Passes over descriptors that are no sockets and sockets without a peer, such as the
        // listening one.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        // A client in the same process has a matching socket with the ports swapped. With the
        // server on 40000 and the client on 51000, only the server's end has 40000 as its local
        // port.
        if (local.sin_family != AF_INET || ntohs(local.sin_port) != localPort ||
            ntohs(peer.sin_port) != remotePort)
            continue;
        ::shutdown(fd, SHUT_RDWR);
        // shutdown ends the connection but leaves the descriptor open, so its owner, the HTTP
        // library, can still close it.
        return;
    }
}

// The server's own clock, in whole seconds since 1970.
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Replies shorter than this go out uncompressed whatever the client offers: compressing an
// acknowledgement of a hundred bytes costs more than sending it.
constexpr size_t kCompressFrom = 1024;

bool isTrackingPath(const std::string& path) {
    return path == "/tracking/rest" || path == "/tracking/neglected_tracking";
}

}  // namespace

// The first field of that name wins. A missing field and an empty one both give ""; hasField tells
// them apart.
std::string ReceivedRequest::field(const std::string& name) const {
    for (const auto& [k, v] : fields)
        if (k == name) return v;
    return "";
}

bool ReceivedRequest::hasField(const std::string& name) const {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
}

std::string ReceivedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        // HTTP header names ignore case. The sizes are compared first because this form of
        // std::equal reads as many characters of `name` as `k` has.
        if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
                return std::tolower(a) == std::tolower(b);
            }))
            return v;
    }
    return "";
}

// State shared by the test's thread and the server's threads. The port is set before the listening
// thread starts; the fields below the mutex are used under it while the server runs.
struct LoopbackServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    // Shared, so that recording a request does not copy its body, fields and message again.
    std::vector<std::shared_ptr<const ReceivedRequest>> received;
    std::map<std::string, Handler> handlers;
    // Empty until useKeyTable; till then nothing is decrypted and no signature is checked.
    std::optional<ServerKeyTable> keyTable;
    ServerFault fault = ServerFault::None;
    std::chrono::milliseconds faultDelay{0};
    bool compressSmall = false;
    HostileReply hostile = HostileReply::None;
    size_t hostileBytes = 0;
    std::string redirectLocation;
    // Counts down the remaining redirects. A negative value is never counted, so redirects then go
    // on until the setting is replaced.
    int redirectsLeft = 0;
    std::string filesRoot;
    // True while filesRoot is the constructor's temporary folder. Only such a folder is deleted,
    // never one given to serveFilesFrom.
    bool ownsFilesRoot = true;
    std::map<std::string, std::string> workerPlayers;  // sid -> assignments
    WorkerFault workerFault = WorkerFault::None;

    // Wakes slow replies early when the server stops, so stopping never waits for a delay.
    std::condition_variable stopping;
    bool stopped = false;

    void sleepInterruptibly(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        // The condition also covers a stop that came before the wait began: it then returns at
        // once.
        stopping.wait_for(lock, delay, [&] { return stopped; });
    }

    // Parses, decrypts and checks without holding the mutex, so a large upload does not hold up
    // other requests, and then shares the finished record as const.
    std::shared_ptr<const ReceivedRequest> record(const httplib::Request& req) {
        auto recorded = std::make_shared<ReceivedRequest>();
        ReceivedRequest& r = *recorded;
        r.method = req.method;
        r.path = req.path;
        r.body = req.body;
        for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
        if (req.method == "POST") r.fields = LoopbackServer::decodeForm(req.body);

        std::optional<ServerKeyTable> table;
        {
            std::lock_guard lock(mutex);
            // Works on a copy, so a test can replace the table while this request is being
            // decrypted.
            table = keyTable;
        }
        if (r.hasField("data")) {
            r.message = LoopbackServer::parseJson(r.field("data"));
        } else if (r.hasField("msg") && r.hasField("ts")) {
            // An envelope: encrypted under the key of its "ts", or (shouldEncrypt off) plain JSON.
            if (table) {
                try {
                    int64_t ts = std::stoll(r.field("ts"));
                    std::optional<std::string> plain = ServerCrypto::decrypt(r.field("msg"), ts, *table);
                    if (plain) {
                        r.message = LoopbackServer::parseJson(*plain);
                        r.decrypted = true;
                    }
                } catch (const std::exception&) {
                    // a "ts" that is no number: the message is read as plain text below
                }
            }
            // Also taken when there is no key table or decryption gave nothing; `decrypted` then
            // stays unset and the reply will not be encrypted.
            if (!r.decrypted) r.message = LoopbackServer::parseJson(r.field("msg"));
        }
        if (table && r.message.is_object() && r.message.contains("d") && r.message["d"].is_object() &&
            r.message["d"].contains("hInfo")) {
            // Signs the received data again and compares. An "hTs" that is missing or no number
            // gives no expected signature, and the request then counts as wrongly signed.
            auto expected = expectedSignature(r.message["d"], *table);
            const auto& given = r.message["d"]["hInfo"];
            r.signatureValid = expected && given.is_string() && given.get<std::string>() == *expected;
        }
        {
            std::lock_guard lock(mutex);
            // Stored before an answer is chosen, so a test whose client already has its reply
            // finds the request here.
            received.push_back(recorded);
        }
        arrived.notify_all();
        return recorded;
    }

    // A handler set with onPost comes before the built-in answers, so a test can replace the
    // tracking acknowledgement. A path that neither knows gets 404.
    ServerReply answerPost(const ReceivedRequest& r) {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            auto it = handlers.find(r.path);
            if (it != handlers.end()) handler = it->second;
        }
        // Runs a copy without the lock: the mutex is not recursive, so a handler calling
        // requests() or setFault() would otherwise block itself.
        if (handler) return handler(r);
        if (isTrackingPath(r.path)) return trackingAck(r);
        if (r.path == "/tracking/pipeline") {
            ServerReply reply;
            reply.body = replyRecord(true, r.message.value("c", ""), r.message.value("a", ""));
            return reply;
        }
        return ServerReply{404, "not found", "text/plain", false};
    }

    // Plays the experiment worker: "ue" stores a player's assignments under the "sid" and "fe"
    // hands them back. A message that was not decrypted gets status 400; one refused for its
    // signature, controller, action or data gets 200 with an unsuccessful record.
    ServerReply answerWorker(const ReceivedRequest& r) {
        const auto& msg = r.message;
        if (!r.decrypted || !msg.is_object()) return ServerReply{400, "bad envelope", "text/plain", false};
        const std::string c = msg.value("c", "");
        const std::string a = msg.value("a", "");
        WorkerFault f;
        {
            std::lock_guard lock(mutex);
            f = workerFault;
        }
        std::optional<int64_t> ts = nowSeconds();
        if (f == WorkerFault::NoTimestamp) ts.reset();
        const auto d = msg.value("d", nlohmann::ordered_json::object());
        // record sets signatureValid only when there is a key table and the message has an
        // "hInfo", so the comparison with true asks for a signature that was checked and matched.
        if (r.signatureValid != true || c != "uea" || !d.is_object() || !d.contains("sid") ||
            !d["sid"].is_string())
            return ServerReply{200, workerReply(false, c, a, {}, ts)};
        const std::string sid = d["sid"].get<std::string>();
        // Affects only what the reply says: a "ue" under this fault still stores its assignments.
        bool success = f != WorkerFault::Unsuccessful;
        if (a == "ue") {
            std::string assignments =
                d.contains("userExp") && d["userExp"].is_string() ? d["userExp"].get<std::string>() : "";
            {
                std::lock_guard lock(mutex);
                workerPlayers[sid] = assignments;
            }
            return ServerReply{200, workerReply(success, c, a, {}, ts)};
        }
        if (a != "fe") return ServerReply{200, workerReply(false, c, a, {}, ts)};
        nlohmann::ordered_json userExp = nlohmann::ordered_json::object();
        {
            std::lock_guard lock(mutex);
            auto it = workerPlayers.find(sid);
            if (it != workerPlayers.end()) {
                userExp["s"] = sid;
                userExp["e"] = it->second;
            } else {
                // An unknown player gets an empty "e" and no "s"; a player who pushed empty
                // assignments gets an empty "e" with the "s".
                userExp["e"] = "";
            }
        }
        if (f == WorkerFault::BadItem) {
            std::string e = userExp["e"].get<std::string>();
            // Changes the reply, not the stored text: "difficulty:1:1" becomes
            // "difficulty:1:1,broken:1:x", and without assignments the broken item stands alone.
            userExp["e"] = e + (e.empty() ? "" : ",") + "broken:1:x";
        }
        // userExp travels as JSON text inside a string field, so it can be malformed while the
        // reply around it stays valid JSON.
        std::string userExpText = f == WorkerFault::UserExpNotJson ? std::string("{s:") : userExp.dump();
        return ServerReply{200, workerReply(success, c, a, {{"userExp", userExpText}}, ts)};
    }

    ServerReply answerGet(const ReceivedRequest& r) {
        std::string root;
        {
            std::lock_guard lock(mutex);
            root = filesRoot;
        }
        // Drops the leading slash: joined to the root, an absolute path would replace it.
        // "/a/b.json" becomes "a/b.json" below the root, while "/" alone leaves nothing and gets
        // 404.
        std::string rel = r.path.substr(1);
        if (rel.empty() || !isSafeRelativePath(rel)) return ServerReply{404, "", "text/plain", false};
        const fs::path file = fs::path(root) / rel;
        std::error_code ec;
        // False for a folder as well as for a missing file, and the error_code overload does not
        // throw.
        if (!fs::is_regular_file(file, ec)) return ServerReply{404, "", "text/plain", false};
        return ServerReply{200, readFile(file.string()), "application/json", false};
    }

    // Answers with the hostile reply in force, if any; true when it did.
    bool answerHostile(const httplib::Request& req, httplib::Response& res) {
        HostileReply mode;
        size_t bytes;
        std::string location;
        {
            std::lock_guard lock(mutex);
            mode = hostile;
            bytes = hostileBytes;
            if (mode == HostileReply::Redirect) {
                location = redirectLocation;
                // The last counted redirect switches the mode off under the same lock that read
                // it, so parallel requests cannot exceed the count. With 2 left, two requests are
                // redirected and the third is answered normally.
                if (redirectsLeft > 0 && --redirectsLeft == 0) hostile = HostileReply::None;
            }
        }
        switch (mode) {
            case HostileReply::None:
                return false;
            case HostileReply::HugeBody:
                res.status = 200;
                // Announces the full length but makes the body in chunks of at most 64 KiB as the
                // library asks for them, so it is never held whole.
                res.set_content_provider(bytes, "application/json",
                                         [](size_t offset, size_t length, httplib::DataSink& sink) {
                                             (void)offset;
                                             const std::string chunk(std::min<size_t>(length, 1 << 16), 'x');
                                             return sink.write(chunk.data(), chunk.size());
                                         });
                return true;
            case HostileReply::GzipBomb:
                res.status = 200;
                res.set_header("Content-Encoding", "gzip");
                // The body is compressed already; the header set above tells the client to unpack
                // it to `bytes` zeros.
                res.set_content(gzipOfZeros(bytes), "application/json");
                return true;
            case HostileReply::DropAfterBody:
                // The request has been read and recorded by now, so the client sees a lost
                // connection although the server did receive it.
                dropConnection(port, req.remote_port);
                res.status = 200;
                return true;
            case HostileReply::Redirect:
                // Status 307 has the client repeat the same method and body at the new location.
                res.status = 307;
                res.set_header("Location", location);
                res.set_content("", "text/plain");
                return true;
        }
        return false;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        const auto recorded = record(req);
        const ReceivedRequest& r = *recorded;
        if (answerHostile(req, res)) return;
        ServerFault f;
        std::chrono::milliseconds delay;
        std::optional<ServerKeyTable> table;
        bool compressAll;
        {
            // The settings are copied together, so a change made during a slow reply does not
            // alter how this request is answered.
            std::lock_guard lock(mutex);
            f = fault;
            delay = faultDelay;
            table = keyTable;
            compressAll = compressSmall;
        }
        switch (f) {
            case ServerFault::Status500:
                res.status = 500;
                res.set_content("Internal Server Error", "text/plain");
                return;
            case ServerFault::GarbageBody:
                res.status = 200;
                res.set_content("}{<html>garbage", "text/html");
                return;
            case ServerFault::DropConnection:
                res.status = 200;
                // Announces 64 bytes and then refuses to supply them, so the library breaks off:
                // the client has a status and headers but no complete body.
                res.set_content_provider(64, "application/json",
                                         [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            case ServerFault::SlowReply:
                // Only delays: the request then goes on to its normal answer.
                sleepInterruptibly(delay);
                break;
            case ServerFault::None:
                break;
        }
        ServerReply reply = req.method == "GET" ? answerGet(r) : answerPost(r);
        if (r.decrypted && reply.encryptForEnvelope && table) {
            // The reply is encrypted under the request's own "ts". Reading it as a number cannot
            // fail here, since `decrypted` is set only after the same text was read that way.
            reply.body = ServerCrypto::encrypt(reply.body, std::stoll(r.field("ts")), *table);
        }
        res.status = reply.status;
        if (!compressAll && !reply.body.empty() && reply.body.size() < kCompressFrom) {
            // Sent as it is, as servers send small replies: the HTTP library compresses every
            // body it holds whole for a client that offers an encoding, but not a body it is
            // handed by length. (An empty body has nothing to compress.)
            auto body = std::make_shared<const std::string>(std::move(reply.body));
            res.set_content_provider(body->size(), reply.contentType,
                                     [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                         return sink.write(body->data() + offset, length);
                                     });
        } else {
            res.set_content(reply.body, reply.contentType);
        }
    }
};

LoopbackServer::LoopbackServer() : LoopbackServer(LoopbackOptions{}) {}

LoopbackServer::LoopbackServer(LoopbackOptions options) : impl_(std::make_unique<Impl>()) {
    // Lets a run set the SDK's hand-off delay from the environment; a value that is no number
    // counts as 0 milliseconds.
    if (const char* delay = std::getenv("VORN_TEST_REPLY_DELAY_MS")) {
        VornCore::BaseWebRequest::setHandOffDelay(std::chrono::milliseconds(std::atol(delay)));
    }
    // Writing to a peer that went away (or to a connection dropped on purpose) must fail the
    // write, not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    impl_->filesRoot = makeTempDir("vorn-loopback-files");
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    // The pattern matches every path, so requests for unknown ones reach handle as well and are
    // recorded before they get 404.
    impl_->server.Get(".*", handler);
    // POST bodies are read here rather than by the HTTP library, whose own reading refuses form
    // bodies above 8 KiB (status 413): a tracking batch is far larger.
    impl_->server.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& content) {
        // The library's request is const, so the body is gathered in a copy, which handle then
        // sees as an ordinary complete request.
        httplib::Request full = req;
        // The body arrives in pieces: room for the length the client announced (within reason).
        constexpr size_t kReservedBodyLimit = 16u << 20;
        // A missing length counts as 0 and one above 16 MiB reserves only 16 MiB; a longer body
        // still fits, as append grows the string.
        full.body.reserve(
            std::min<size_t>(req.get_header_value<uint64_t>("Content-Length"), kReservedBodyLimit));
        content([&](const char* data, size_t length) {
            full.body.append(data, length);
            return true;
        });
        impl_->handle(full, res);
    });
    if (options.keepAlive) {
        impl_->server.set_keep_alive_max_count(100);
        // Idle connections are closed after a second, which limits how long stopping waits for
        // them.
        impl_->server.set_keep_alive_timeout(1);
    } else {
        // One request per connection: stopping never waits for an idle keep-alive connection.
        impl_->server.set_keep_alive_max_count(1);
    }
    // Binding happens before the thread starts, so the port the system chose is known when the
    // constructor returns.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // The server gives no signal when its accept loop runs; a stop before that would be lost.
    pollUntil([this] { return impl_->server.is_running(); });
}

LoopbackServer::~LoopbackServer() {
    // Joins the listening thread before the folder is removed, so no request is still reading from
    // it.
    stop();
    if (impl_->ownsFilesRoot) {
        std::error_code ec;
        fs::remove_all(impl_->filesRoot, ec);
    }
}

int LoopbackServer::port() const {
    return impl_->port;
}

std::string LoopbackServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string LoopbackServer::url(const std::string& path) const {
    return baseUrl() + path;
}

void LoopbackServer::serveFilesFrom(const std::string& dir) {
    std::lock_guard lock(impl_->mutex);
    // The temporary folder goes away on the first call, along with the files putFile wrote there;
    // files needed later must be put again.
    if (impl_->ownsFilesRoot) {
        std::error_code ec;
        fs::remove_all(impl_->filesRoot, ec);
    }
    impl_->filesRoot = dir;
    impl_->ownsFilesRoot = false;
}

std::string LoopbackServer::filesRoot() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->filesRoot;
}

// Writes below the folder in force now, which after serveFilesFrom is the caller's own.
void LoopbackServer::putFile(const std::string& relativePath, const std::string& content) {
    writeFile((fs::path(filesRoot()) / relativePath).string(), content);
}

std::string LoopbackServer::putRuntimeDocument(const std::string& envWord, const std::string& gameShortName,
                                               const std::string& document,
                                               const std::optional<std::string>& cli) {
    // For "staging" and "demo" this gives
    // "/misc_web_server/configs/staging/runtimes/demo/current/config.json"; with client "1", "/1"
    // follows "demo".
    const std::string path = "/misc_web_server/configs/" + envWord + "/runtimes/" + gameShortName +
                             (cli ? "/" + *cli : std::string()) + "/current/config.json";
    // The file is written without the leading slash, which would make the path absolute; the
    // returned path keeps it, as url() needs.
    putFile(path.substr(1), document);
    return path;
}

void LoopbackServer::onPost(const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[path] = std::move(handler);
}

void LoopbackServer::useKeyTable(ServerKeyTable table) {
    std::lock_guard lock(impl_->mutex);
    impl_->keyTable = std::move(table);
}

void LoopbackServer::serveExperimentWorker(const std::string& path) {
    // The plain pointer stays valid because the handler is stored in the very Impl it points to.
    onPost(path, [impl = impl_.get()](const ReceivedRequest& r) { return impl->answerWorker(r); });
}

void LoopbackServer::setWorkerFault(WorkerFault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->workerFault = fault;
}

// Gives nullopt for a player never stored, and an empty string for one stored with empty
// assignments.
std::optional<std::string> LoopbackServer::workerAssignments(const std::string& sid) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->workerPlayers.find(sid);
    if (it == impl_->workerPlayers.end()) return std::nullopt;
    return it->second;
}

void LoopbackServer::setWorkerAssignments(const std::string& sid, const std::string& assignments) {
    std::lock_guard lock(impl_->mutex);
    impl_->workerPlayers[sid] = assignments;
}

// One fault is in force at a time, for all paths, until the next call replaces it; the delay
// matters only to SlowReply.
void LoopbackServer::setFault(ServerFault fault, std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->fault = fault;
    impl_->faultDelay = delay;
}

void LoopbackServer::compressSmallReplies(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->compressSmall = on;
}

void LoopbackServer::setHostile(HostileReply reply, size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->hostile = reply;
    // The body size for HugeBody and the unpacked size for GzipBomb; the other modes do not read
    // it.
    impl_->hostileBytes = bytes;
}

void LoopbackServer::redirectTo(const std::string& location, int times) {
    std::lock_guard lock(impl_->mutex);
    // Shares its setting with setHostile, so each call replaces the other's mode. A count of 0
    // ends redirecting and a negative one redirects without limit.
    impl_->hostile = times == 0 ? HostileReply::None : HostileReply::Redirect;
    impl_->redirectLocation = location;
    impl_->redirectsLeft = times;
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<ReceivedRequest> out;
    out.reserve(impl_->received.size());
    // Copies the records themselves, so the result stays valid after clearRequests.
    for (const auto& r : impl_->received) out.push_back(*r);
    return out;
}

std::vector<ReceivedRequest> LoopbackServer::requests(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<ReceivedRequest> out;
    for (const auto& r : impl_->received)
        if (r->path == path) out.push_back(*r);
    return out;
}

size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

bool LoopbackServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // Counts the requests held since the start or the last clearRequests, not those arriving after
    // this call; false means the timeout passed first.
    return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->received.size() >= count; });
}

bool LoopbackServer::waitForRequests(const std::string& path, size_t count,
                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->arrived.wait_for(lock, timeout, [&] {
        // Recounts at each arrival, since requests to other paths wake the wait too.
        return static_cast<size_t>(std::count_if(impl_->received.begin(), impl_->received.end(),
                                                 [&](const auto& r) { return r->path == path; })) >= count;
    });
}

void LoopbackServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    // A request still being answered keeps its record through its own shared pointer.
    impl_->received.clear();
}

void LoopbackServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set before the server is stopped: slow replies then end early, and the join below does
        // not wait out their delay.
        impl_->stopped = true;
    }
    impl_->stopping.notify_all();
    impl_->server.stop();
    // After a first stop the thread is no longer joinable, so the destructor can call this again.
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string LoopbackServer::replyRecord(bool success, const std::string& controller,
                                        const std::string& action,
                                        const std::map<std::string, std::string>& data) {
    VornCore::BaseWebResponse::Data d;
    for (const auto& [k, v] : data) d[k] = v;
    return VornCore::BaseWebResponse(success, controller, action, std::move(d)).toJson();
}

std::string LoopbackServer::workerReply(bool success, const std::string& controller,
                                        const std::string& action,
                                        const std::map<std::string, std::string>& data,
                                        std::optional<int64_t> ts) {
    // Parsed again to add "ts" as a number, since the data map holds only strings; the ordered
    // type keeps the other members in their order.
    auto reply = nlohmann::ordered_json::parse(replyRecord(success, controller, action, data));
    if (ts) reply["ts"] = *ts;
    return reply.dump();
}

// Acknowledges a batch by counting its "^" marks. With "tid" "500" and three marks, savedCount is
// 3 and trackId 500 + 3 - 1 = 502, the last id of the batch; with no marks trackId stays 500.
ServerReply LoopbackServer::trackingAck(const ReceivedRequest& request) {
    const auto& msg = request.message;
    std::string tr;
    int64_t tid = 0;
    if (msg.is_object() && msg.contains("d") && msg["d"].is_object()) {
        const auto& d = msg["d"];
        if (d.contains("tr") && d["tr"].is_string()) tr = d["tr"].get<std::string>();
        // Only a string is read; a "tid" that is missing, of another type or no number leaves 0.
        if (d.contains("tid") && d["tid"].is_string()) {
            try {
                tid = std::stoll(d["tid"].get<std::string>());
            } catch (const std::exception&) {
            }
        }
    }
    int64_t saved = std::count(tr.begin(), tr.end(), '^');
    int64_t now = nowSeconds();
    std::string controller = msg.is_object() ? msg.value("c", "") : "";
    std::string action = msg.is_object() ? msg.value("a", "") : "";
    ServerReply reply;
    reply.body = replyRecord(true, controller, action,
                             {{"savedCount", std::to_string(saved)},
                              {"lastSync", std::to_string(now)},
                              {"trackId", std::to_string(saved > 0 ? tid + saved - 1 : tid)}});
    return reply;
}

std::optional<std::string> LoopbackServer::expectedSignature(const nlohmann::ordered_json& data,
                                                             const ServerKeyTable& table) {
    // Without a usable "hTs" there is nothing to sign with, as the timestamp goes into the signing
    // call; nullopt tells this from a signature that merely differs.
    if (!data.is_object() || !data.contains("hTs") || !data["hTs"].is_string()) return std::nullopt;
    int64_t ts;
    try {
        ts = std::stoll(data["hTs"].get<std::string>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return ServerCrypto::sign(ServerCrypto::signatureText(data), ts, table);
}

}  // namespace VornTest
