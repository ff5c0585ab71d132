#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/compliance/models/ComplianceConsents.h"

namespace VornCore {

// One layer answer as the game receives it: {"consents":[…],"controllerId","userInteraction"}.
// The interaction is a case name, or the empty text when there was no answer.
class ComplianceUserResponse {
  public:
    ComplianceUserResponse(std::vector<ComplianceConsents> consents, std::string controllerId,
                           std::string userInteraction);

    ComplianceUserResponse copy(std::optional<std::vector<ComplianceConsents>> consents = std::nullopt,
                                std::optional<std::string> controllerId = std::nullopt,
                                std::optional<std::string> userInteraction = std::nullopt) const;
    bool operator==(const ComplianceUserResponse& other) const = default;
    std::string toString() const;

    ModelJson toJson() const;
    static ComplianceUserResponse fromJson(const ModelJson& json);

  private:
    std::vector<ComplianceConsents> consents_;
    std::string controllerId_;
    std::string userInteraction_;
};

}  // namespace VornCore
