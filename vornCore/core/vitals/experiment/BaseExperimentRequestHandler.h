#pragma once

#include <functional>
#include <string>

#include "VornExport.h"
#include "core/vitals/requestHandler/BaseWebRequest.h"

namespace VornCore {

// A request to the experiment worker (controller "uea", actions "fe" and "ue"): the encrypted
// envelope of the request layer, no header fields of its own, sent once. The decrypted reply goes
// to the response handler together with the request's metadata, on the HTTP session's callback
// thread; a failure is left to the request layer's log line. Made with std::make_shared.
class BaseExperimentRequestHandler : public BaseWebRequest {
  public:
    using ResponseHandler = std::function<void(const std::string& response, const MetaData& metaData)>;

    // Takes the request-crypto service from the service locator: fails before the core services
    // are bound.
    VORN_CORE_HIDDEN BaseExperimentRequestHandler() = default;

    const ResponseHandler& responseHandler() const noexcept { return responseHandler_; }
    void setResponseHandler(ResponseHandler handler) { responseHandler_ = std::move(handler); }

    // Calls the response handler, when one is set, with both arguments.
    void onSuccess(const std::string& response, const MetaData& metaData) override;
    // Nothing: the request layer has logged the failure, and a failed sync changes no state.
    void onError(std::exception_ptr error) override;

  private:
    ResponseHandler responseHandler_;
};

}  // namespace VornCore
