#pragma once

#include "core/compliance/models/IPlatformConsentUserResponse.h"
#include "core/providers/ConsentResponseData.h"

namespace VornCore {

// A layer answer of the host's consent display seen through IPlatformConsentUserResponse. The
// interaction text is read exactly: "ACCEPT_ALL", "DENY_ALL" and "GRANULAR" name their cases,
// every other text (small letters and the empty text included) is NO_INTERACTION.
class ConsentResponseDataWrapper : public IPlatformConsentUserResponse {
  public:
    explicit ConsentResponseDataWrapper(ConsentResponseData data) : data_(std::move(data)) {}

    // A new list at each read, one ConsentDataWrapper per record, in order.
    std::vector<std::shared_ptr<IPlatformServiceConsent>> consents() const override;
    std::string controllerId() const override { return data_.controllerId(); }
    UserInteraction userInteraction() const override {
        return userInteractionFromText(data_.userInteraction());
    }

  private:
    ConsentResponseData data_;
};

}  // namespace VornCore
