/*
 * Carries out HTTP exchanges with libcurl, either in the background or on the calling thread.
 * send() prepares a Transfer, queues it under the mutex and wakes the callback thread, whose
 * loop() moves it to `running`, drives it through the multi handle and calls its completion.
 * perform() runs the same kind of Transfer directly, and both ways end in Transfer::outcome(),
 * which decides between a reply and an error. The mutex guards only the queue and the stop flag;
 * `running` belongs to the callback thread and needs no lock.
 */
#include "core/vitals/requestHandler/HttpSession.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <map>
#include <string_view>
#include <thread>

#include "core/configProvider/VornSettings.h"
#include "core/utils/ThreadAnnotations.h"
#include "dispatch/Executors.h"

namespace VornCore {
namespace {

constexpr long kMaxRedirects = 5;
// Atomic because setTimeouts() may run while other threads prepare transfers. prepare() reads both
// values, so an exchange already prepared keeps the ones it got.
std::atomic<int64_t> gConnectTimeoutMs{30'000};
std::atomic<int64_t> gTotalTimeoutMs{120'000};

// The reply as it arrives, decoded, and the most it may grow to.
struct ReplyBuffer {
    std::string bytes;
    size_t limit = 0;
    // libcurl reports a short count as the same write error whatever its cause; these two flags
    // let outcome() tell the causes apart.
    bool overLimit = false;
    bool outOfMemory = false;
};

// libcurl's write callback: nothing may be thrown through it, so a reply past its limit or one
// that cannot be stored ends the transfer with the abort code (a short count) instead.
size_t appendBody(char* data, size_t size, size_t count, void* target) noexcept {
    auto* reply = static_cast<ReplyBuffer*>(target);
    const size_t length = size * count;
    // `bytes` never grows past `limit`, so the subtraction cannot wrap, whereas adding the sizes
    // could. With a limit of 10 and 8 bytes stored, 2 more fit and 3 are refused.
    if (length > reply->limit - reply->bytes.size()) {
        reply->overLimit = true;
        return 0;
    }
    try {
        reply->bytes.append(data, length);
    } catch (...) {
        reply->outOfMemory = true;
        return 0;
    }
    return length;
}

bool isHttpsUrl(const std::string& url) {
    constexpr std::string_view https = "https:";
    if (url.size() < https.size()) return false;
    for (size_t i = 0; i < https.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != https[i]) return false;
    }
    return true;
}

// One exchange with the easy handle that carries it. The handle points into this object (body,
// reply buffer, error buffer), so it never moves once prepared.
struct Transfer {
    // Counts the exchange as work in flight for the test controls until the transfer is gone,
    // which is after its completion has returned (declared first: destroyed last).
    VornPlatform::Executors::WorkInFlight inFlight;
    // Owned by the transfer, because libcurl reads the body from here while it sends.
    HttpCall call;
    std::function<void(HttpOutcome)> completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    ReplyBuffer reply;
    char errorText[CURL_ERROR_SIZE] = {};

    explicit Transfer(HttpCall c) : call(std::move(c)) {}
    // The handle goes first because it refers to the header list, which libcurl does not copy.
    // Freeing a null list does nothing, so this also works after a prepare() that failed halfway.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Must run once the transfer is at its final address and before the exchange starts. If it
    // throws, the destructor releases what was made so far.
    void prepare() {
        easy = curl_easy_init();
        if (!easy) throw std::runtime_error("HTTP client: cannot create a transfer");
        curl_easy_setopt(easy, CURLOPT_URL, call.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        const bool isPost = call.method == "POST";
        // A POST keeps libcurl's default of not following redirects; the redirect reply then
        // arrives as a finished transfer and outcome() turns it into an error.
        if (!isPost) {
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, HttpSession::redirectProtocols(call.url));
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        }
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(gConnectTimeoutMs.load()));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(gTotalTimeoutMs.load()));
        // Keeps libcurl from using signals for its time-outs, which would not work in a process
        // with several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
        // Must be set before the transfer runs: with the initial 0 the first byte of a body would
        // be over the limit.
        reply.limit = VornSettings::maxResponseBytes();
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
        if (isPost) {
            // A POST goes out once. On a reused keep-alive connection that closes without a reply,
            // libcurl would send the body again on a new one; a fresh connection is never resent.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The explicit size lets the body contain zero bytes; without it libcurl would measure
            // the body with strlen.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
            // libcurl keeps this pointer and makes no copy, so call.body must not change or go
            // away until the transfer has ended.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call.body.c_str());
            // The whole body goes at once; waiting for "100 Continue" only adds a round trip.
            headers = curl_slist_append(headers, "Expect:");
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        for (const auto& [name, value] : call.headers) {
            std::string line = name + ": " + value;
            // A failed append returns null and leaves the old list intact; keeping the result
            // apart means `headers` still holds that list for the destructor to free.
            curl_slist* grown = curl_slist_append(headers, line.c_str());
            if (!grown) throw std::bad_alloc();
            headers = grown;
        }
        if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }

    // Call it once, after the transfer has ended, since it moves the body out. The flags come
    // before `result` because in both cases `result` is only a general write error.
    HttpOutcome outcome(CURLcode result) {
        HttpOutcome out;
        if (reply.overLimit) {
            out.error = std::make_exception_ptr(HttpTransportError(
                static_cast<int>(CURLE_WRITE_ERROR),
                "the reply exceeds the limit of " + std::to_string(reply.limit) + " bytes"));
            return out;
        }
        if (reply.outOfMemory) {
            out.error = std::make_exception_ptr(
                HttpTransportError(static_cast<int>(CURLE_OUT_OF_MEMORY), "the reply cannot be stored"));
            return out;
        }
        if (result != CURLE_OK) {
            // errorText starts zeroed, so an empty first character means libcurl left no detail
            // and its general text for the code is used.
            std::string message = errorText[0] ? errorText : curl_easy_strerror(result);
            out.error = std::make_exception_ptr(HttpTransportError(static_cast<int>(result), message));
            return out;
        }
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.status);
        if (call.method == "POST") {
            // A POST follows no redirect: its signed body must reach the host it was meant for.
            char* location = nullptr;
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
            // Set only when the reply would have led to another URL. A 302 with a Location becomes
            // an error, while a 304 without one is returned as an ordinary reply. The string
            // belongs to the handle and is not freed here.
            if (location) {
                out.error = std::make_exception_ptr(HttpTransportError(
                    static_cast<int>(CURLE_TOO_MANY_REDIRECTS), "the server redirected the request (status " +
                                                                    std::to_string(out.status) +
                                                                    "); a request follows no redirect"));
                out.status = 0;
                return out;
            }
        }
        out.body = std::move(reply.bytes);
        return out;
    }
};

}  // namespace

struct HttpSession::Impl {
    CURLM* multi = nullptr;
    Mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming VORN_GUARDED_BY(mutex);
    std::map<CURL*, std::unique_ptr<Transfer>> running;  // callback thread only
    bool stopping VORN_GUARDED_BY(mutex) = false;
    // Atomic because isCallbackThread() reads it from other threads. Until loop() stores its id it
    // holds the id of no thread, so that check answers false.
    std::atomic<std::thread::id> callbackThreadId;
    std::thread thread;

    void loop() {
        callbackThreadId = std::this_thread::get_id();
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            {
                MutexLock lock(mutex);
                if (stopping) break;
                // Takes the whole queue at once and lets go of the mutex. Completions therefore
                // run without the lock, and one that calls send() does not deadlock.
                added.swap(incoming);
            }
            for (auto& t : added) {
                if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                    // libcurl did not take the transfer, so no finish message will come for it; it
                    // is completed here or its caller would never hear back.
                    complete(*t, CURLE_FAILED_INIT);
                    continue;
                }
                CURL* easy = t->easy;
                running.emplace(easy, std::move(t));
            }
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                auto it = running.find(msg->easy_handle);
                if (it == running.end()) continue;
                // Taken out of the map before the erase, which would otherwise destroy the
                // transfer before its completion has run.
                std::unique_ptr<Transfer> done = std::move(it->second);
                running.erase(it);
                // Copied before the handle is removed, because the message `msg` points to does
                // not survive curl_multi_remove_handle.
                CURLcode result = msg->data.result;
                curl_multi_remove_handle(multi, done->easy);
                complete(*done, result);
            }
            // Sleeps until there is socket activity, a libcurl timer is due, a wakeup comes, or
            // one second has passed. A wakeup sent before the poll begins makes it return at once,
            // so a send() that arrives after the queue was emptied is not left waiting.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // On stop, unfinished transfers are dropped and their completions are not called. Each
        // handle leaves the multi handle before clear() destroys it.
        for (auto& [easy, t] : running) curl_multi_remove_handle(multi, easy);
        running.clear();
    }

    static void complete(Transfer& t, CURLcode result) {
        HttpOutcome out = t.outcome(result);
        // Moved into a local so that it can run only once and its captures are released when this
        // returns, on the callback thread.
        auto completion = std::move(t.completion);
        if (completion) VornPlatform::Executors::runGuarded([&] { completion(std::move(out)); });
    }
};

HttpSession& HttpSession::shared() {
    static HttpSession session;
    return session;
}

void HttpSession::initialiseLibrary() noexcept {
    static std::once_flag once;
    try {
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    } catch (...) {
        // Only a failure of the threads library itself; the session's first use retries.
    }
}

HttpSession::HttpSession() : impl_(std::make_unique<Impl>()) {
    initialiseLibrary();
    impl_->multi = curl_multi_init();
    if (!impl_->multi) throw std::runtime_error("HTTP client: cannot create the session");
    // Started last because loop() uses `multi` at once. The thread holds a plain pointer to Impl,
    // which stays valid because the destructor joins the thread before impl_ is released.
    impl_->thread = std::thread([impl = impl_.get()] { impl->loop(); });
}

HttpSession::~HttpSession() {
    {
        MutexLock lock(impl_->mutex);
        impl_->stopping = true;
    }
    // Ends the poll early; without it the join below could wait up to a second. The join still
    // waits for a completion that is running.
    curl_multi_wakeup(impl_->multi);
    if (impl_->thread.joinable()) impl_->thread.join();
    {
        MutexLock lock(impl_->mutex);
        // Exchanges queued but never picked up are discarded without a call to their completions.
        // The multi handle is cleaned up last, when no thread uses it and no transfer is attached
        // to it.
        impl_->incoming.clear();
    }
    curl_multi_cleanup(impl_->multi);
}

void HttpSession::checkUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) throw std::bad_alloc();
    bool valid = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    if (valid && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        std::string s = scheme;
        valid = s == "http" || s == "https";
    } else {
        valid = false;
    }
    // Reached on both outcomes, so nothing leaks before the throw; curl_free accepts the null left
    // when no scheme was read.
    curl_free(scheme);
    curl_url_cleanup(parsed);
    if (!valid) throw std::invalid_argument("Invalid URL: " + url);
}

const char* HttpSession::redirectProtocols(const std::string& url) noexcept {
    return isHttpsUrl(url) ? "https" : "http,https";
}

void HttpSession::send(HttpCall call, std::function<void(HttpOutcome)> completion) {
    auto transfer = std::make_unique<Transfer>(std::move(call));
    transfer->completion = std::move(completion);
    // Done before queueing, so a failure reaches the caller of send() and the completion never
    // runs. Moving the unique_ptr afterwards does not move the Transfer that the handle points
    // into.
    transfer->prepare();
    {
        MutexLock lock(impl_->mutex);
        impl_->incoming.push_back(std::move(transfer));
    }
    // Must follow the push: woken earlier, the thread could find the queue empty and go back to
    // sleep for up to a second.
    curl_multi_wakeup(impl_->multi);
}

// Uses neither the multi handle nor the callback thread, so it blocks its caller until the reply,
// an error or the total time-out. Transport failures come back in the outcome, while a failed
// prepare() throws.
HttpOutcome HttpSession::perform(const HttpCall& call) {
    Transfer transfer(call);
    transfer.prepare();
    return transfer.outcome(curl_easy_perform(transfer.easy));
}

bool HttpSession::isCallbackThread() const noexcept {
    return impl_->callbackThreadId.load() == std::this_thread::get_id();
}

// The values reach libcurl as given, and there a total of 0 means no time limit.
void HttpSession::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) noexcept {
    gConnectTimeoutMs = connect.count();
    gTotalTimeoutMs = total.count();
}

std::chrono::milliseconds HttpSession::connectTimeout() noexcept {
    return std::chrono::milliseconds(gConnectTimeoutMs.load());
}

std::chrono::milliseconds HttpSession::totalTimeout() noexcept {
    return std::chrono::milliseconds(gTotalTimeoutMs.load());
}

}  // namespace VornCore
