#pragma once

#include <optional>
#include <string>

#include "core/compliance/models/ModelSupport.h"

namespace VornCore {

// One service's consent as the game receives it: {"dataProcessor","isEssential","status",
// "templateId","version"}, in that order. Every field readable and writable.
class ComplianceConsents {
  public:
    ComplianceConsents(std::string dataProcessor, bool isEssential, bool status, std::string templateId,
                       std::string version);

    const std::string& dataProcessor() const { return dataProcessor_; }
    bool isEssential() const { return isEssential_; }
    bool status() const { return status_; }
    const std::string& templateId() const { return templateId_; }
    const std::string& version() const { return version_; }
    void setDataProcessor(std::string v) { dataProcessor_ = std::move(v); }
    void setIsEssential(bool v) { isEssential_ = v; }
    void setStatus(bool v) { status_ = v; }
    void setTemplateId(std::string v) { templateId_ = std::move(v); }
    void setVersion(std::string v) { version_ = std::move(v); }

    // This record with the fields given replaced.
    ComplianceConsents copy(std::optional<std::string> dataProcessor = std::nullopt,
                            std::optional<bool> isEssential = std::nullopt,
                            std::optional<bool> status = std::nullopt,
                            std::optional<std::string> templateId = std::nullopt,
                            std::optional<std::string> version = std::nullopt) const;
    bool operator==(const ComplianceConsents& other) const = default;
    // "ComplianceConsents(dataProcessor=…, isEssential=…, status=…, templateId=…, version=…)".
    std::string toString() const;

    ModelJson toJson() const;
    // Throws std::invalid_argument naming the missing keys.
    static ComplianceConsents fromJson(const ModelJson& json);

  private:
    std::string dataProcessor_;
    bool isEssential_;
    bool status_;
    std::string templateId_;
    std::string version_;
};

}  // namespace VornCore
