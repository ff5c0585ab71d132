#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/compliance/models/ApplyConsentsResponse.h"
#include "core/compliance/models/ComplianceUserResponse.h"
#include "core/compliance/models/IPlatformConsentUserResponse.h"
#include "core/compliance/models/OnUserResponseResponse.h"

namespace VornCore {

// Builds the result models from what the consent-platform bridge hands over.
class ComplianceModels {
  public:
    ComplianceModels() = delete;

    // No answer gives no consents and the empty text for controller id and interaction.
    static ComplianceUserResponse complianceUserResponse(
        const std::shared_ptr<IPlatformConsentUserResponse>& ur);
    static OnUserResponseResponse onUserResponseResponse(
        std::string tcString, UcSettings ucSettings,
        const std::shared_ptr<IPlatformConsentUserResponse>& response);
    static ApplyConsentsResponse applyConsentsResponse(
        std::string tcString, UcSettings ucSettings,
        const std::vector<std::shared_ptr<IPlatformServiceConsent>>& consents);
};

}  // namespace VornCore
