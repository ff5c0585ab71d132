/*
 * Passes a request's outcome to the matching handler, and drops a reply or failure whose handler
 * is not set.
 */
#include "core/vitals/experiment/BaseExperimentRequestHandler.h"

namespace VornCore {

void BaseExperimentRequestHandler::onSuccess(const std::string& response, const MetaData& metaData) {
    if (responseHandler_) responseHandler_(response, metaData);
}

void BaseExperimentRequestHandler::onError(std::exception_ptr error) {
    if (errorHandler_) errorHandler_(std::move(error));
}

}  // namespace VornCore
