/*
 * Presents the stored answer's records as IPlatformServiceConsent objects; each wrapper holds its
 * own copy of a record, so it can outlive this response.
 */
#include "core/compliance/models/ConsentResponseDataWrapper.h"

#include "core/compliance/models/ConsentDataWrapper.h"

namespace VornCore {

std::vector<std::shared_ptr<IPlatformServiceConsent>> ConsentResponseDataWrapper::consents() const {
    std::vector<std::shared_ptr<IPlatformServiceConsent>> out;
    out.reserve(data_.consents().size());
    for (const auto& c : data_.consents()) out.push_back(std::make_shared<ConsentDataWrapper>(c));
    return out;
}

}  // namespace VornCore
