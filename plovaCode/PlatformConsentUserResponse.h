#pragma once

#include <string>
#include <vector>

#include "PlatformServiceConsent.h"
#include "PlovaExport.h"

namespace PlovaCode {

// The user's answer to one consent layer, as the provider layer carries it: the service consents
// in the SDK's order, the user's controller id and "ACCEPT_ALL", "DENY_ALL", "GRANULAR" or
// "NO_INTERACTION".
class PLOVA_CODE_API PlatformConsentUserResponse {
  public:
    PlatformConsentUserResponse(std::vector<PlatformServiceConsent> consents, std::string controllerId,
                                std::string userInteraction)
        : consents_(std::move(consents)),
          controllerId_(std::move(controllerId)),
          userInteraction_(std::move(userInteraction)) {}

    const std::vector<PlatformServiceConsent>& consents() const { return consents_; }
    const std::string& controllerId() const { return controllerId_; }
    const std::string& userInteraction() const { return userInteraction_; }

  private:
    std::vector<PlatformServiceConsent> consents_;
    std::string controllerId_;
    std::string userInteraction_;
};

}  // namespace PlovaCode
