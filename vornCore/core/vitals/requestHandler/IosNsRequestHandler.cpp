/*
 * Sends a request as a form-encoded POST on the shared HTTP session. Control goes from the network
 * check to the URL check; then the fields are encoded into the body and the call is handed over
 * with both handlers moved into its completion callback, which runs exactly one of them per
 * outcome. The handler has no fields, so one process-wide instance serves its callers.
 */
#include "core/vitals/requestHandler/IosNsRequestHandler.h"

#include <algorithm>
#include <array>

#include "core/utils/NetworkUtils.h"
#include "core/utils/Utf8.h"
#include "core/vitals/requestHandler/HttpSession.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {

// RFC 3986's unreserved characters: the bytes a form value keeps as they are.
constexpr std::array<bool, 256> kUnreserved = [] {
    std::array<bool, 256> keep{};
    for (int c = 'A'; c <= 'Z'; ++c) keep[static_cast<size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) keep[static_cast<size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) keep[static_cast<size_t>(c)] = true;
    for (char c : {'-', '.', '_', '~'}) keep[static_cast<unsigned char>(c)] = true;
    return keep;
}();

}  // namespace

std::string IosNsRequestHandler::formEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t size = text.size();
    // An escaped byte takes three characters instead of one, so the exact size is known before
    // writing: "a b&" has 4 bytes, two of them escaped, and gives the 8 of "a%20b%26".
    for (const char ch : text) size += kUnreserved[static_cast<unsigned char>(ch)] ? 0u : 2u;
    std::string out(size, '\0');
    char* next = out.data();
    for (const char ch : text) {
        // Plain char may be signed; without this a byte such as 0xC3 would index the table with a
        // negative number.
        const auto c = static_cast<unsigned char>(ch);
        if (kUnreserved[c]) {
            *next++ = ch;
        } else {
            *next++ = '%';
            *next++ = kHex[c >> 4];
            *next++ = kHex[c & 0x0F];
        }
    }
    return out;
}

std::string IosNsRequestHandler::formBody(const FormFields& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
        // Even an empty key and value leave "=" in the body, so from the second field on the
        // separator is written.
        if (!body.empty()) body += '&';
        body += formEncode(key);
        body += '=';
        body += formEncode(value);
    }
    return body;
}

void IosNsRequestHandler::sendHttpRequest(const std::string& uri, const FormFields& map,
                                          const HeaderMap& header, SuccessHandler onSuccess,
                                          ErrorHandler onError, const std::string& /*tag*/,
                                          int32_t /*maxRetries*/) {
    // Checked first, so without network even a malformed URL ends in onError(nullptr) instead of
    // an exception.
    if (!hasNetworkAccess()) {
        onError(nullptr);
        return;
    }
    HttpSession::checkUrl(uri);

    HttpCall call;
    call.method = "POST";
    call.url = uri;
    call.headers.assign(header.begin(), header.end());
    call.body = formBody(map);
    HttpSession::shared().send(std::move(call), [onSuccess = std::move(onSuccess),
                                                 onError = std::move(onError)](HttpOutcome outcome) {
        if (outcome.error) {
            onError(outcome.error);
            return;
        }
        onSuccess(Utf8::isValid(outcome.body) ? outcome.body : std::string("null"));
    });
}

IRequestHandler& sendWebRequest() noexcept {
    static VornPlatform::NoDestructor<IosNsRequestHandler> handler;
    return *handler;
}

}  // namespace VornCore
