/*
 * Holds one settings map and TC string by value, with JSON and text conversions.
 */
#pragma once

#include <optional>
#include <string>

#include "core/compliance/models/ModelSupport.h"

namespace VornCore {

// The TC-string result: {"ucSettings":{…},"tcString"}.
class GetTCStringResponse {
  public:
    GetTCStringResponse(UcSettings ucSettings, std::string tcString);

    GetTCStringResponse copy(std::optional<UcSettings> ucSettings = std::nullopt,
                             std::optional<std::string> tcString = std::nullopt) const;
    // Settings with the same entries in a different order compare unequal, because ordered_map
    // compares as a sequence.
    bool operator==(const GetTCStringResponse& other) const = default;
    std::string toString() const;

    ModelJson toJson() const;
    static GetTCStringResponse fromJson(const ModelJson& json);

  private:
    UcSettings ucSettings_;
    std::string tcString_;
};

}  // namespace VornCore
