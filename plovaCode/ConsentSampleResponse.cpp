/*
 * Builds one sample consent through the core's bridge and wraps it in a response; granted sets
 * both the consent's status and the closing text.
 */
#include "ConsentSampleResponse.h"

#include "core/providers/PlovaCodeBridge.h"

namespace PlovaCode {

VornCore::ConsentResponseData ConsentSampleResponse::createSampleResponse(bool granted) {
    auto& bridge = VornCore::PlovaCodeBridge::shared();
    return bridge.createConsentResponseData(
        {bridge.createConsentData("sample_processor", false, granted, "sample_template", "1.0")},
        "sample_controller", granted ? "ACCEPT_ALL" : "DENY_ALL");
}

}  // namespace PlovaCode
