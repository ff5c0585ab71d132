/*
 * Turns a tracking call's controller, action and data into one posted form field and hands the
 * outcome to the callbacks that were set.
 */
#include "core/vitals/track/BaseTrackingRequestHandler.h"

#include "core/vitals/VitalConstants.h"

namespace VornCore {

BaseTrackingRequestHandler::BaseTrackingRequestHandler() {
    setUrl(VitalConstants::TRACKING_SERVER());
    setHeader({{"Content-Type", "application/x-www-form-urlencoded"}});
    setShouldEncrypt(false);
}

void BaseTrackingRequestHandler::onSuccess(const std::string& response, const MetaData& metaData) {
    if (onSuccessCallback_) onSuccessCallback_(response, metaData);
}

void BaseTrackingRequestHandler::onError(std::exception_ptr) {
    if (onErrorCallback_) onErrorCallback_(map());
}

FormFields BaseTrackingRequestHandler::requestMessage() {
    // A reference, not a copy: the three entries stay in the request's own map, which onError
    // later passes to the failure callback.
    DataMap& message = map();
    message["c"] = controller();
    message["a"] = action();
    message["d"] = requestCryptoProvider()->formatData(dataObj());
    FormFields fields;
    fields["data"] = requestCryptoProvider()->convertMapToJson(message);
    return fields;
}

}  // namespace VornCore
