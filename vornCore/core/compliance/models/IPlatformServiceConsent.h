#pragma once

#include <string>

namespace VornCore {

// One service's consent as the consent-platform bridge hands it over.
class IPlatformServiceConsent {
  public:
    virtual ~IPlatformServiceConsent() = default;

    virtual std::string dataProcessor() const = 0;
    virtual bool isEssential() const = 0;
    // Consent given.
    virtual bool status() const = 0;
    virtual std::string templateId() const = 0;
    virtual std::string version() const = 0;
};

}  // namespace VornCore
