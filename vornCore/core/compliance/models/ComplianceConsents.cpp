/*
 * Builds, copies and converts one service's consent record. toJson and fromJson share five keys,
 * so a record written by one can be read by the other. ApplyConsentsResponse and
 * ComplianceUserResponse pass their lists through these two methods entry by entry.
 */
#include "core/compliance/models/ComplianceConsents.h"

#include <utility>

namespace VornCore {

// isEssential and status are adjacent bools, so a call that swaps them still compiles; keep to the
// declared order.
ComplianceConsents::ComplianceConsents(std::string dataProcessor, bool isEssential, bool status,
                                       std::string templateId, std::string version)
    : dataProcessor_(std::move(dataProcessor)),
      isEssential_(isEssential),
      status_(status),
      templateId_(std::move(templateId)),
      version_(std::move(version)) {}

// value_or tests whether an argument was given, not what it holds: with status_ true, passing
// status=false yields false, while nullopt keeps true.
ComplianceConsents ComplianceConsents::copy(std::optional<std::string> dataProcessor,
                                            std::optional<bool> isEssential, std::optional<bool> status,
                                            std::optional<std::string> templateId,
                                            std::optional<std::string> version) const {
    return ComplianceConsents(dataProcessor.value_or(dataProcessor_), isEssential.value_or(isEssential_),
                              status.value_or(status_), templateId.value_or(templateId_),
                              version.value_or(version_));
}

std::string ComplianceConsents::toString() const {
    return "ComplianceConsents(dataProcessor=" + dataProcessor_ +
           ", isEssential=" + ModelSupport::text(isEssential_) + ", status=" + ModelSupport::text(status_) +
           ", templateId=" + templateId_ + ", version=" + version_ + ")";
}

ModelJson ComplianceConsents::toJson() const {
    ModelJson j = ModelJson::object();
    j["dataProcessor"] = dataProcessor_;
    j["isEssential"] = isEssential_;
    j["status"] = status_;
    j["templateId"] = templateId_;
    j["version"] = version_;
    return j;
}

ComplianceConsents ComplianceConsents::fromJson(const ModelJson& json) {
    // Checks the five keys up front, so {"dataProcessor":"a","status":true} is reported as missing
    // isEssential, templateId, version in one message.
    ModelSupport::requireKeys(json, "ComplianceConsents",
                              {"dataProcessor", "isEssential", "status", "templateId", "version"});
    return ComplianceConsents(json.at("dataProcessor").get<std::string>(), json.at("isEssential").get<bool>(),
                              json.at("status").get<bool>(), json.at("templateId").get<std::string>(),
                              json.at("version").get<std::string>());
}

}  // namespace VornCore
