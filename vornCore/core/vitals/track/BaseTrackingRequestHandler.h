#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "VornExport.h"
#include "core/vitals/requestHandler/BaseWebRequest.h"

namespace VornCore {

// The request of every tracking call: the message {"c", "a", "d"} with "d" signed in place, sent
// unencrypted as JSON in the one form field "data" to the tracking server. Starts with the URL of
// VitalConstants::TRACKING_SERVER() at construction, the header field "Content-Type" =
// "application/x-www-form-urlencoded", no encryption and no retries. The reply is taken as it
// comes. Made with std::make_shared, like every request.
class BaseTrackingRequestHandler : public BaseWebRequest {
  public:
    // The reply text and the request's metadata, on the HTTP session's callback thread.
    using SuccessCallback = std::function<void(const std::string& response, const MetaData& metaData)>;
    // The request's message map (filled before anything was sent), on the HTTP session's callback
    // thread, or at once on the sending thread when the network check failed.
    using ErrorCallback = std::function<void(const DataMap& trMap)>;

    // Takes the request-crypto service from the service locator: fails before the core services
    // are bound.
    VORN_CORE_HIDDEN BaseTrackingRequestHandler();

    int32_t maxRetries() const override { return maxRetries_; }
    void setMaxRetries(int32_t value) { maxRetries_ = value; }

    void setOnSuccessCallback(SuccessCallback callback) { onSuccessCallback_ = std::move(callback); }
    void setOnErrorCallback(ErrorCallback callback) { onErrorCallback_ = std::move(callback); }

    // Calls the success callback, when one is set, with both arguments.
    void onSuccess(const std::string& response, const MetaData& metaData) override;
    // Calls the failure callback, when one is set, with map(); the error itself is not passed on.
    void onError(std::exception_ptr error) override;

    // map()["c"], ["a"] and the signed ["d"], then the single form field "data" = its JSON text.
    VORN_CORE_HIDDEN FormFields requestMessage() override;

  private:
    int32_t maxRetries_ = 0;
    SuccessCallback onSuccessCallback_;
    ErrorCallback onErrorCallback_;
};

}  // namespace VornCore
