/*
 * Converts a TC string and its settings entries to text and JSON and back, with the settings ahead
 * of the TC string in both forms.
 */
#include "core/compliance/models/GetTCStringResponse.h"

#include <utility>

namespace VornCore {

GetTCStringResponse::GetTCStringResponse(UcSettings ucSettings, std::string tcString)
    : ucSettings_(std::move(ucSettings)), tcString_(std::move(tcString)) {}

// Settings are replaced as a whole, not merged: copying {a=1} with {b=2} gives {b=2}.
GetTCStringResponse GetTCStringResponse::copy(std::optional<UcSettings> ucSettings,
                                              std::optional<std::string> tcString) const {
    return GetTCStringResponse(ucSettings.value_or(ucSettings_), tcString.value_or(tcString_));
}

std::string GetTCStringResponse::toString() const {
    return "GetTCStringResponse(ucSettings=" + ModelSupport::text(ucSettings_) + ", tcString=" + tcString_ +
           ")";
}

ModelJson GetTCStringResponse::toJson() const {
    ModelJson j = ModelJson::object();
    j["ucSettings"] = ModelJson(ucSettings_);
    j["tcString"] = tcString_;
    return j;
}

GetTCStringResponse GetTCStringResponse::fromJson(const ModelJson& json) {
    // Rejects a non-object and absent keys with std::invalid_argument; a null tcString counts as
    // present and fails in get instead.
    ModelSupport::requireKeys(json, "GetTCStringResponse", {"ucSettings", "tcString"});
    return GetTCStringResponse(ModelSupport::settingsFromJson(json.at("ucSettings")),
                               json.at("tcString").get<std::string>());
}

}  // namespace VornCore
