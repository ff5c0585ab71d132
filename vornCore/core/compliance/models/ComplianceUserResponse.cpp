/*
 * Turns one layer answer into text and JSON and back. The consent list is handled entry by entry
 * through ComplianceConsents, while the controller id and interaction are plain strings stored as
 * given. OnUserResponseResponse nests this form under its response key.
 */
#include "core/compliance/models/ComplianceUserResponse.h"

#include <utility>

namespace VornCore {

// controllerId and userInteraction are both strings, so a swapped call still compiles; the
// interaction text is not checked against the known case names.
ComplianceUserResponse::ComplianceUserResponse(std::vector<ComplianceConsents> consents,
                                               std::string controllerId, std::string userInteraction)
    : consents_(std::move(consents)),
      controllerId_(std::move(controllerId)),
      userInteraction_(std::move(userInteraction)) {}

ComplianceUserResponse ComplianceUserResponse::copy(std::optional<std::vector<ComplianceConsents>> consents,
                                                    std::optional<std::string> controllerId,
                                                    std::optional<std::string> userInteraction) const {
    return ComplianceUserResponse(consents.value_or(consents_), controllerId.value_or(controllerId_),
                                  userInteraction.value_or(userInteraction_));
}

std::string ComplianceUserResponse::toString() const {
    return "ComplianceUserResponse(consents=" + ModelSupport::text(consents_) +
           ", controllerId=" + controllerId_ + ", userInteraction=" + userInteraction_ + ")";
}

ModelJson ComplianceUserResponse::toJson() const {
    // Starts as an explicit array so that an empty list is written as [] and not as null, which a
    // default-constructed value would give.
    ModelJson consents = ModelJson::array();
    for (const auto& c : consents_) consents.push_back(c.toJson());
    ModelJson j = ModelJson::object();
    j["consents"] = std::move(consents);
    j["controllerId"] = controllerId_;
    j["userInteraction"] = userInteraction_;
    return j;
}

ComplianceUserResponse ComplianceUserResponse::fromJson(const ModelJson& json) {
    ModelSupport::requireKeys(json, "ComplianceUserResponse",
                              {"consents", "controllerId", "userInteraction"});
    std::vector<ComplianceConsents> consents;
    // One malformed entry throws out of the whole call, so no partial result is returned.
    for (const auto& c : json.at("consents")) consents.push_back(ComplianceConsents::fromJson(c));
    return ComplianceUserResponse(std::move(consents), json.at("controllerId").get<std::string>(),
                                  json.at("userInteraction").get<std::string>());
}

}  // namespace VornCore
