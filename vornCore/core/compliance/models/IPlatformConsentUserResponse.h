#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/compliance/models/IPlatformServiceConsent.h"
#include "core/compliance/models/UserInteraction.h"

namespace VornCore {

// One answer of a consent layer as the consent-platform bridge hands it over.
class IPlatformConsentUserResponse {
  public:
    virtual ~IPlatformConsentUserResponse() = default;

    // The service consents in the order the display reported them.
    virtual std::vector<std::shared_ptr<IPlatformServiceConsent>> consents() const = 0;
    virtual std::string controllerId() const = 0;
    virtual UserInteraction userInteraction() const = 0;
};

}  // namespace VornCore
