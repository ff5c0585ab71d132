/*
 * Holds one service's consent as a value that UsercentricsManager fills from the SDK's answer and
 * VornProviderIntegration reads to build the core's record. Nothing changes a field after
 * construction except assigning the whole object.
 */
#pragma once

#include <string>

#include "PlovaExport.h"

namespace PlovaCode {

// One service's consent from the consent SDK's answer, as the provider layer carries it.
class PLOVA_CODE_API PlatformServiceConsent {
  public:
    // The two flags are adjacent bools, so swapping them compiles silently: essential comes first,
    // then consent given.
    PlatformServiceConsent(std::string dataProcessor, bool isEssential, bool status, std::string templateId,
                           std::string version)
        : dataProcessor_(std::move(dataProcessor)),
          isEssential_(isEssential),
          status_(status),
          templateId_(std::move(templateId)),
          version_(std::move(version)) {}

    const std::string& dataProcessor() const { return dataProcessor_; }
    bool isEssential() const { return isEssential_; }
    // Consent given.
    bool status() const { return status_; }
    const std::string& templateId() const { return templateId_; }
    const std::string& version() const { return version_; }

  private:
    std::string dataProcessor_;
    bool isEssential_;
    bool status_;
    std::string templateId_;
    std::string version_;
};

}  // namespace PlovaCode
