#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VornExport.h"
#include "core/providers/ConsentData.h"

namespace VornCore {

// One answer of a consent layer: the service consents in the platform's order, the platform's
// controller id and how the user answered ("ACCEPT_ALL", "DENY_ALL", "GRANULAR" or
// "NO_INTERACTION" as the host sends it; not checked here). An immutable value record.
class VORN_CORE_API ConsentResponseData {
  public:
    ConsentResponseData(std::vector<ConsentData> consents, std::string controllerId,
                        std::string userInteraction);

    const std::vector<ConsentData>& consents() const noexcept { return consents_; }
    const std::string& controllerId() const noexcept { return controllerId_; }
    const std::string& userInteraction() const noexcept { return userInteraction_; }

    ConsentResponseData copy(std::vector<ConsentData> consents, std::string controllerId,
                             std::string userInteraction) const;

    bool operator==(const ConsentResponseData& other) const = default;
    // list hash × 961 + controllerId hash × 31 + userInteraction hash, by the Java rules.
    int32_t hashCode() const noexcept;
    // "ConsentResponseData(consents=[…, …], controllerId=…, userInteraction=…)".
    std::string toString() const;

  private:
    std::vector<ConsentData> consents_;
    std::string controllerId_;
    std::string userInteraction_;
};

}  // namespace VornCore
