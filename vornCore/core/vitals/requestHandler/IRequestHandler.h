#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace VornCore {

// The form fields of a request, in the order in which they were put.
using FormFields = nlohmann::ordered_map<std::string, std::string>;
// The HTTP header fields of a request.
using HeaderMap = std::map<std::string, std::string>;

// The transport of the requests to the maker's servers: a form-encoded HTTP POST.
class IRequestHandler {
  public:
    using SuccessHandler = std::function<void(const std::string& response)>;
    // The failure: the transport's error (an HttpTransportError), or null when nothing was sent
    // because the network check failed.
    using ErrorHandler = std::function<void(std::exception_ptr error)>;

    virtual ~IRequestHandler() = default;

    // Posts `map` as the form body to `uri` with the header fields `header`. The handlers run on
    // the HTTP session's callback thread; only a failed network check calls `onError(nullptr)` at
    // once on the caller's thread. A `uri` that is no http(s) URL fails to the caller and calls
    // neither handler. `tag` and `maxRetries` are not used: every request is sent once.
    virtual void sendHttpRequest(const std::string& uri, const FormFields& map, const HeaderMap& header,
                                 SuccessHandler onSuccess, ErrorHandler onError, const std::string& tag,
                                 int32_t maxRetries) = 0;
};

}  // namespace VornCore
