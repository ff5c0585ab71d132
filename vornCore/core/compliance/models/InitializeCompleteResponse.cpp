/*
 * Builds and converts the start-up outcome: two flags plus the settings entries. toJson writes the
 * flags as JSON booleans, while toString spells them through ModelSupport::text. fromJson accepts
 * what toJson writes, and copy derives a changed object without touching this one.
 */
#include "core/compliance/models/InitializeCompleteResponse.h"

#include <utility>

namespace VornCore {

// status and shouldCollectConsent are adjacent bools, so swapping them at a call compiles and
// silently exchanges their meaning.
InitializeCompleteResponse::InitializeCompleteResponse(UcSettings ucSettings, bool status,
                                                       bool shouldCollectConsent)
    : ucSettings_(std::move(ucSettings)), status_(status), shouldCollectConsent_(shouldCollectConsent) {}

// Passing false counts as a given value and replaces a stored true; only nullopt keeps it.
InitializeCompleteResponse InitializeCompleteResponse::copy(std::optional<UcSettings> ucSettings,
                                                            std::optional<bool> status,
                                                            std::optional<bool> shouldCollectConsent) const {
    return InitializeCompleteResponse(ucSettings.value_or(ucSettings_), status.value_or(status_),
                                      shouldCollectConsent.value_or(shouldCollectConsent_));
}

std::string InitializeCompleteResponse::toString() const {
    return "InitializeCompleteResponse(ucSettings=" + ModelSupport::text(ucSettings_) +
           ", status=" + ModelSupport::text(status_) +
           ", shouldCollectConsent=" + ModelSupport::text(shouldCollectConsent_) + ")";
}

ModelJson InitializeCompleteResponse::toJson() const {
    ModelJson j = ModelJson::object();
    j["ucSettings"] = ModelJson(ucSettings_);
    j["status"] = status_;
    j["shouldCollectConsent"] = shouldCollectConsent_;
    return j;
}

InitializeCompleteResponse InitializeCompleteResponse::fromJson(const ModelJson& json) {
    ModelSupport::requireKeys(json, "InitializeCompleteResponse",
                              {"ucSettings", "status", "shouldCollectConsent"});
    // get<bool> does no conversion, so 1 or "true" in place of true throws a type error.
    return InitializeCompleteResponse(ModelSupport::settingsFromJson(json.at("ucSettings")),
                                      json.at("status").get<bool>(),
                                      json.at("shouldCollectConsent").get<bool>());
}

}  // namespace VornCore
