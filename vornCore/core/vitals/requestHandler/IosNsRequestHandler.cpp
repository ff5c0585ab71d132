#include "core/vitals/requestHandler/IosNsRequestHandler.h"

#include <curl/curl.h>

#include <algorithm>

#include "core/utils/NetworkUtils.h"
#include "core/utils/Utf8.h"
#include "core/vitals/requestHandler/HttpSession.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
std::string IosNsRequestHandler::formEncode(std::string_view text, size_t chunkBytes) {
    constexpr size_t kMaxChunk = size_t{1} << 30;  // well inside the escaper's int length
    if (chunkBytes == 0 || chunkBytes > kMaxChunk) chunkBytes = kMaxChunk;
    std::string out;
    for (size_t done = 0; done < text.size(); done += chunkBytes) {
        const size_t length = std::min(chunkBytes, text.size() - done);
        char* escaped = curl_easy_escape(nullptr, text.data() + done, static_cast<int>(length));
        if (!escaped) throw std::bad_alloc();
        out += escaped;
        curl_free(escaped);
    }
    return out;
}

std::string IosNsRequestHandler::formBody(const FormFields& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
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
