#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "VornExport.h"

namespace VornCore {

// A failure of an HTTP exchange in which no reply was received: connection refused, name
// resolution, TLS, a time-out, a dropped connection. Its message is the HTTP client's own text.
class HttpTransportError : public std::runtime_error {
  public:
    HttpTransportError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // The HTTP client's error code.
    int code() const noexcept { return code_; }

  private:
    int code_;
};

// One HTTP exchange to make.
struct HttpCall {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent with POST
};

// What came of it. When `error` is set no reply was received; otherwise `body` holds the reply's
// bytes and `status` its HTTP status, whatever the status is.
struct HttpOutcome {
    std::exception_ptr error;
    long status = 0;
    std::string body;
};

// The process's one HTTP session (libcurl). Asynchronous exchanges run on one callback thread of
// the session's own, which also calls their completions; blocking exchanges run on the caller's
// thread. Every exchange has a connect and a total time-out, verifies TLS certificates and host
// names (always: nothing can turn that off) and speaks only http and https. A reply may hold at
// most VornSettings::maxResponseBytes() bytes once decoded; a larger one ends as an
// HttpTransportError. A POST goes out exactly once (never resent by the client on a new
// connection) and follows no redirect: a redirect reply ends it as an HttpTransportError. A GET
// follows at most five redirects, and from an https URL only to https URLs.
class HttpSession {
  public:
    VORN_CORE_HIDDEN static HttpSession& shared();

    // Initialises the HTTP library (and the TLS library under it) once for the process. Called on
    // the thread that starts the SDK, before any pool thread can reach the network, so that the
    // libraries' set-up never runs on a pool thread while the process exits; shared() calls it
    // too, for a session reached before start-up.
    VORN_CORE_HIDDEN static void initialiseLibrary() noexcept;

    // Fails with std::invalid_argument("Invalid URL: " + url) unless `url` is an absolute http or
    // https URL.
    VORN_CORE_HIDDEN static void checkUrl(const std::string& url);

    // Starts the exchange and returns at once; `completion` runs later on the callback thread.
    // A failure that escapes `completion` is logged and the thread goes on.
    VORN_CORE_HIDDEN void send(HttpCall call, std::function<void(HttpOutcome)> completion);

    // Makes the exchange on the calling thread and returns its outcome.
    VORN_CORE_HIDDEN HttpOutcome perform(const HttpCall& call);

    // The schemes a GET of `url` may be redirected to: "https" from an https URL, else
    // "http,https".
    VORN_CORE_HIDDEN static const char* redirectProtocols(const std::string& url) noexcept;

    // True on the session's callback thread.
    bool isCallbackThread() const noexcept;

    // Time-outs of every later exchange, requests and downloads alike (default 30 s to connect,
    // 120 s in all). A stalled exchange ends with an HttpTransportError.
    static void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) noexcept;
    static std::chrono::milliseconds connectTimeout() noexcept;
    static std::chrono::milliseconds totalTimeout() noexcept;

    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

  private:
    HttpSession();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace VornCore
