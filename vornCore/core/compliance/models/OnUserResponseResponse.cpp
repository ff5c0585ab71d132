/*
 * Combines a TC string, settings entries and a nested ComplianceUserResponse into one result.
 * Text, JSON and parsing of the nested part are delegated to that class, so its keys appear under
 * response without being listed here.
 */
#include "core/compliance/models/OnUserResponseResponse.h"

#include <utility>

namespace VornCore {

OnUserResponseResponse::OnUserResponseResponse(std::string tcString, UcSettings ucSettings,
                                               ComplianceUserResponse response)
    : tcString_(std::move(tcString)), ucSettings_(std::move(ucSettings)), response_(std::move(response)) {}

// A given response replaces the stored one whole; its fields are not merged.
OnUserResponseResponse OnUserResponseResponse::copy(std::optional<std::string> tcString,
                                                    std::optional<UcSettings> ucSettings,
                                                    std::optional<ComplianceUserResponse> response) const {
    return OnUserResponseResponse(tcString.value_or(tcString_), ucSettings.value_or(ucSettings_),
                                  response.value_or(response_));
}

std::string OnUserResponseResponse::toString() const {
    return "OnUserResponseResponse(tcString=" + tcString_ +
           ", ucSettings=" + ModelSupport::text(ucSettings_) + ", response=" + response_.toString() + ")";
}

ModelJson OnUserResponseResponse::toJson() const {
    // ModelJson keeps insertion order, so these assignments fix the key order: tcString,
    // ucSettings, response.
    ModelJson j = ModelJson::object();
    j["tcString"] = tcString_;
    j["ucSettings"] = ModelJson(ucSettings_);
    j["response"] = response_.toJson();
    return j;
}

OnUserResponseResponse OnUserResponseResponse::fromJson(const ModelJson& json) {
    // Covers the outer keys only: a response lacking controllerId passes here and throws from
    // ComplianceUserResponse::fromJson, with that model's name in the message.
    ModelSupport::requireKeys(json, "OnUserResponseResponse", {"tcString", "ucSettings", "response"});
    return OnUserResponseResponse(json.at("tcString").get<std::string>(),
                                  ModelSupport::settingsFromJson(json.at("ucSettings")),
                                  ComplianceUserResponse::fromJson(json.at("response")));
}

}  // namespace VornCore
