/*
 * Implements the value record of a whole consent answer, building its hash and text from those of
 * the ConsentData items it owns.
 */
#include "core/providers/ConsentResponseData.h"

#include <utility>

#include "core/utils/JavaHash.h"

namespace VornCore {

ConsentResponseData::ConsentResponseData(std::vector<ConsentData> consents, std::string controllerId,
                                         std::string userInteraction)
    : consents_(std::move(consents)),
      controllerId_(std::move(controllerId)),
      userInteraction_(std::move(userInteraction)) {}

ConsentResponseData ConsentResponseData::copy(std::vector<ConsentData> consents, std::string controllerId,
                                              std::string userInteraction) const {
    return ConsentResponseData(std::move(consents), std::move(controllerId), std::move(userInteraction));
}

int32_t ConsentResponseData::hashCode() const noexcept {
    // Follows Java's list hash, which starts at 1: an empty list gives 1, and a single consent
    // with hash 5 gives 31 * 1 + 5 = 36. The order of the consents therefore matters.
    uint32_t listHash = 1;
    for (const auto& c : consents_) listHash = 31 * listHash + static_cast<uint32_t>(c.hashCode());
    uint32_t h = listHash;
    h = 31 * h + static_cast<uint32_t>(javaStringHash(controllerId_));
    h = 31 * h + static_cast<uint32_t>(javaStringHash(userInteraction_));
    return static_cast<int32_t>(h);
}

std::string ConsentResponseData::toString() const {
    std::string list = "[";
    for (std::size_t i = 0; i < consents_.size(); ++i) {
        // The separator goes before each item but the first, so an empty list prints as "[]" and
        // no comma trails.
        if (i > 0) list += ", ";
        list += consents_[i].toString();
    }
    list += "]";
    return "ConsentResponseData(consents=" + list + ", controllerId=" + controllerId_ +
           ", userInteraction=" + userInteraction_ + ")";
}

}  // namespace VornCore
