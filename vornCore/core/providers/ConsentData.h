#pragma once

#include <cstdint>
#include <string>

#include "VornExport.h"

namespace VornCore {

// One service consent as the consent platform reports it. An immutable value record.
class VORN_CORE_API ConsentData {
  public:
    ConsentData(std::string dataProcessor, bool isEssential, bool status, std::string templateId,
                std::string version);

    // Name of the service (data processor).
    const std::string& dataProcessor() const noexcept { return dataProcessor_; }
    bool isEssential() const noexcept { return isEssential_; }
    // Consent given.
    bool status() const noexcept { return status_; }
    const std::string& templateId() const noexcept { return templateId_; }
    const std::string& version() const noexcept { return version_; }

    ConsentData copy(std::string dataProcessor, bool isEssential, bool status, std::string templateId,
                     std::string version) const;

    bool operator==(const ConsentData& other) const = default;
    // The fields' hashes by the Java rules combined in declared order, h = 31 * h + next.
    int32_t hashCode() const noexcept;
    // "ConsentData(dataProcessor=…, isEssential=…, status=…, templateId=…, version=…)".
    std::string toString() const;

  private:
    std::string dataProcessor_;
    bool isEssential_;
    bool status_;
    std::string templateId_;
    std::string version_;
};

}  // namespace VornCore
