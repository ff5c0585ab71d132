#pragma once

#include "core/compliance/models/IPlatformServiceConsent.h"
#include "core/providers/ConsentData.h"

namespace VornCore {

// A service consent of the host's consent display seen through IPlatformServiceConsent: each
// property is the wrapped record's field of the same name.
class ConsentDataWrapper : public IPlatformServiceConsent {
  public:
    explicit ConsentDataWrapper(ConsentData data) : data_(std::move(data)) {}

    std::string dataProcessor() const override { return data_.dataProcessor(); }
    bool isEssential() const override { return data_.isEssential(); }
    bool status() const override { return data_.status(); }
    std::string templateId() const override { return data_.templateId(); }
    std::string version() const override { return data_.version(); }

  private:
    ConsentData data_;
};

}  // namespace VornCore
