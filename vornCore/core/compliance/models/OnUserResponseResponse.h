/*
 * Holds a layer's TC string, settings and answer by value; the nested answer is a full copy, not a
 * reference to the bridge's object.
 */
#pragma once

#include <optional>
#include <string>

#include "core/compliance/models/ComplianceUserResponse.h"
#include "core/compliance/models/ModelSupport.h"

namespace VornCore {

// A layer's result: {"tcString","ucSettings":{…},"response":{…}}.
class OnUserResponseResponse {
  public:
    OnUserResponseResponse(std::string tcString, UcSettings ucSettings, ComplianceUserResponse response);

    OnUserResponseResponse copy(std::optional<std::string> tcString = std::nullopt,
                                std::optional<UcSettings> ucSettings = std::nullopt,
                                std::optional<ComplianceUserResponse> response = std::nullopt) const;
    // Equality reaches into the nested answer, so a different order of consents or settings
    // entries makes two results unequal.
    bool operator==(const OnUserResponseResponse& other) const = default;
    std::string toString() const;

    ModelJson toJson() const;
    static OnUserResponseResponse fromJson(const ModelJson& json);

  private:
    std::string tcString_;
    UcSettings ucSettings_;
    ComplianceUserResponse response_;
};

}  // namespace VornCore
