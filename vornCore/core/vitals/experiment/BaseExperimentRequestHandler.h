#pragma once

#include <functional>
#include <string>

#include "VornExport.h"
#include "core/vitals/requestHandler/BaseWebRequest.h"

namespace VornCore {

// A request to the experiment worker (controller "uea", actions "fe" and "ue"): the encrypted
// envelope of the request layer, no header fields of its own, sent once. The decrypted reply goes
// to the response handler together with the request's metadata, on the HTTP session's callback
// thread; a failure (the request layer has logged it) goes to the error handler, when one is set.
// Made with std::make_shared.
class BaseExperimentRequestHandler : public BaseWebRequest {
  public:
    using ResponseHandler = std::function<void(const std::string& response, const MetaData& metaData)>;
    using ErrorHandler = std::function<void(std::exception_ptr error)>;

    // Takes the request-crypto service from the service locator: fails before the core services
    // are bound.
    VORN_CORE_HIDDEN BaseExperimentRequestHandler() = default;

    const ResponseHandler& responseHandler() const noexcept { return responseHandler_; }
    void setResponseHandler(ResponseHandler handler) { responseHandler_ = std::move(handler); }
    const ErrorHandler& errorHandler() const noexcept { return errorHandler_; }
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }

    // Calls the response handler, when one is set, with both arguments.
    void onSuccess(const std::string& response, const MetaData& metaData) override;
    // Calls the error handler, when one is set: the request layer has logged the failure, and
    // only the sender knows whether anything waits on this request.
    void onError(std::exception_ptr error) override;

  private:
    ResponseHandler responseHandler_;
    ErrorHandler errorHandler_;
};

}  // namespace VornCore
