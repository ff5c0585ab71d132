#include "core/vitals/requestHandler/IosNsRequestHandler.h"

#include <curl/curl.h>

#include "core/utils/NetworkUtils.h"
#include "core/utils/Utf8.h"
#include "core/vitals/requestHandler/HttpSession.h"

namespace VornCore {
namespace {

std::string formEncode(const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (!escaped) throw std::bad_alloc();
    std::string out = escaped;
    curl_free(escaped);
    return out;
}

}  // namespace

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
    static IosNsRequestHandler handler;
    return handler;
}

}  // namespace VornCore
