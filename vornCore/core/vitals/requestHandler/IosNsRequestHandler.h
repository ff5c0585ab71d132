#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "VornExport.h"
#include "core/vitals/requestHandler/IRequestHandler.h"

namespace VornCore {

// The platform transport: one asynchronous POST on the process's HTTP session per request, the body
// the application/x-www-form-urlencoded encoding of every key and value (so "&", "=", "%", "+" and
// line breaks in a value reach the server as they were). The reply body goes to onSuccess whatever
// its HTTP status (an empty body as "", a body that is not UTF-8 as "null"); only an exchange
// without a reply goes to onError.
class IosNsRequestHandler : public IRequestHandler {
  public:
    VORN_CORE_HIDDEN void sendHttpRequest(const std::string& uri, const FormFields& map,
                                          const HeaderMap& header, SuccessHandler onSuccess,
                                          ErrorHandler onError, const std::string& tag,
                                          int32_t maxRetries) override;

    // key=value pairs joined by "&", in the fields' order, each key and value form-encoded.
    VORN_CORE_HIDDEN static std::string formBody(const FormFields& fields);

    // The form encoding of `text`: RFC 3986's unreserved characters (letters, digits, "-", ".",
    // "_", "~") as they are, every other byte as "%XX" in upper-case hex, byte for byte what the
    // HTTP library's escaper (curl_easy_escape) writes, at any length.
    VORN_CORE_HIDDEN static std::string formEncode(std::string_view text);
};

// The process's one transport, created on first use.
IRequestHandler& sendWebRequest() noexcept;

}  // namespace VornCore
