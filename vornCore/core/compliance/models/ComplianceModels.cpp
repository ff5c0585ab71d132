/*
 * Copies the bridge's polymorphic consent objects into plain result models, which then no longer
 * depend on those objects. Both result builders pass their consents through toConsents, so null
 * entries are dropped in one place.
 */
#include "core/compliance/models/ComplianceModels.h"

#include <utility>

namespace VornCore {
namespace {
std::vector<ComplianceConsents> toConsents(
    const std::vector<std::shared_ptr<IPlatformServiceConsent>>& consents) {
    std::vector<ComplianceConsents> out;
    out.reserve(consents.size());
    for (const auto& c : consents) {
        // A null entry is skipped, not replaced: {a, null, b} gives two records, so indexes need
        // not match the input.
        if (!c) continue;
        out.emplace_back(c->dataProcessor(), c->isEssential(), c->status(), c->templateId(), c->version());
    }
    return out;
}
}  // namespace

ComplianceUserResponse ComplianceModels::complianceUserResponse(
    const std::shared_ptr<IPlatformConsentUserResponse>& ur) {
    // Guards the dereferences below, also on behalf of onUserResponseResponse, which passes its
    // response on unchecked.
    if (!ur) return ComplianceUserResponse({}, "", "");
    return ComplianceUserResponse(toConsents(ur->consents()), ur->controllerId(),
                                  userInteractionName(ur->userInteraction()));
}

OnUserResponseResponse ComplianceModels::onUserResponseResponse(
    std::string tcString, UcSettings ucSettings,
    const std::shared_ptr<IPlatformConsentUserResponse>& response) {
    return OnUserResponseResponse(std::move(tcString), std::move(ucSettings),
                                  complianceUserResponse(response));
}

ApplyConsentsResponse ComplianceModels::applyConsentsResponse(
    std::string tcString, UcSettings ucSettings,
    const std::vector<std::shared_ptr<IPlatformServiceConsent>>& consents) {
    return ApplyConsentsResponse(std::move(tcString), std::move(ucSettings), toConsents(consents));
}

}  // namespace VornCore
