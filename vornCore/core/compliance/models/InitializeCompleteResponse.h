/*
 * Holds the start-up flags and settings entries by value, so an instance can be copied, compared
 * and converted on its own.
 */
#pragma once

#include <optional>
#include <string>

#include "core/compliance/models/ModelSupport.h"

namespace VornCore {

// The start-up result: {"ucSettings":{…},"status","shouldCollectConsent"}.
class InitializeCompleteResponse {
  public:
    InitializeCompleteResponse(UcSettings ucSettings, bool status, bool shouldCollectConsent);

    InitializeCompleteResponse copy(std::optional<UcSettings> ucSettings = std::nullopt,
                                    std::optional<bool> status = std::nullopt,
                                    std::optional<bool> shouldCollectConsent = std::nullopt) const;
    bool operator==(const InitializeCompleteResponse& other) const = default;
    std::string toString() const;

    ModelJson toJson() const;
    // Needs all three keys, with both flags as JSON booleans, and throws otherwise. Extra keys are
    // ignored.
    static InitializeCompleteResponse fromJson(const ModelJson& json);

  private:
    UcSettings ucSettings_;
    bool status_;
    bool shouldCollectConsent_;
};

}  // namespace VornCore
