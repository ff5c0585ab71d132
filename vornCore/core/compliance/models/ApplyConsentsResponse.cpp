/*
 * Carries a consent result between its object, text and JSON forms. toJson and fromJson use the
 * same three keys and leave each consent entry to ComplianceConsents, so a change to that record's
 * keys alters this JSON too.
 */
#include "core/compliance/models/ApplyConsentsResponse.h"

#include <utility>

namespace VornCore {

ApplyConsentsResponse::ApplyConsentsResponse(std::string tcString, UcSettings ucSettings,
                                             std::vector<ComplianceConsents> consents)
    : tcString_(std::move(tcString)), ucSettings_(std::move(ucSettings)), consents_(std::move(consents)) {}

// An argument left as nullopt keeps this object's value; an engaged one wins even when empty, so
// copy("") clears the TC string.
ApplyConsentsResponse ApplyConsentsResponse::copy(
    std::optional<std::string> tcString, std::optional<UcSettings> ucSettings,
    std::optional<std::vector<ComplianceConsents>> consents) const {
    return ApplyConsentsResponse(tcString.value_or(tcString_), ucSettings.value_or(ucSettings_),
                                 consents.value_or(consents_));
}

std::string ApplyConsentsResponse::toString() const {
    return "ApplyConsentsResponse(tcString=" + tcString_ + ", ucSettings=" + ModelSupport::text(ucSettings_) +
           ", consents=" + ModelSupport::text(consents_) + ")";
}

ModelJson ApplyConsentsResponse::toJson() const {
    ModelJson consents = ModelJson::array();
    for (const auto& c : consents_) consents.push_back(c.toJson());
    ModelJson j = ModelJson::object();
    // ModelJson keeps insertion order, so the order of these assignments is the key order of the
    // output.
    j["tcString"] = tcString_;
    j["ucSettings"] = ModelJson(ucSettings_);
    j["consents"] = std::move(consents);
    return j;
}

ApplyConsentsResponse ApplyConsentsResponse::fromJson(const ModelJson& json) {
    // Runs before the reads so that absent keys are reported together; without it at() would throw
    // at the first one.
    ModelSupport::requireKeys(json, "ApplyConsentsResponse", {"tcString", "ucSettings", "consents"});
    std::vector<ComplianceConsents> consents;
    for (const auto& c : json.at("consents")) consents.push_back(ComplianceConsents::fromJson(c));
    return ApplyConsentsResponse(json.at("tcString").get<std::string>(),
                                 ModelSupport::settingsFromJson(json.at("ucSettings")), std::move(consents));
}

}  // namespace VornCore
