/*
 * Holds a TC string, settings entries and a consent list by value, so copies share no state.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/compliance/models/ComplianceConsents.h"
#include "core/compliance/models/ModelSupport.h"

namespace VornCore {

// {"tcString","ucSettings":{…},"consents":[…]}; every field readable and writable. No result of
// the consent module is sent in this form; it exists for the host.
class ApplyConsentsResponse {
  public:
    ApplyConsentsResponse(std::string tcString, UcSettings ucSettings,
                          std::vector<ComplianceConsents> consents);

    // The three getters return references into this object: they are valid only while it lives,
    // and a later setter call changes what they show.
    const std::string& tcString() const { return tcString_; }
    const UcSettings& ucSettings() const { return ucSettings_; }
    const std::vector<ComplianceConsents>& consents() const { return consents_; }
    void setTcString(std::string v) { tcString_ = std::move(v); }
    void setUcSettings(UcSettings v) { ucSettings_ = std::move(v); }
    void setConsents(std::vector<ComplianceConsents> v) { consents_ = std::move(v); }

    ApplyConsentsResponse copy(std::optional<std::string> tcString = std::nullopt,
                               std::optional<UcSettings> ucSettings = std::nullopt,
                               std::optional<std::vector<ComplianceConsents>> consents = std::nullopt) const;
    // Compares member by member; order counts in both the consent list and ucSettings, since
    // ordered_map is a vector of pairs underneath.
    bool operator==(const ApplyConsentsResponse& other) const = default;
    std::string toString() const;

    ModelJson toJson() const;
    // Throws std::invalid_argument when a key is absent, and the JSON library's type error when
    // tcString is not a string.
    static ApplyConsentsResponse fromJson(const ModelJson& json);

  private:
    std::string tcString_;
    UcSettings ucSettings_;
    std::vector<ComplianceConsents> consents_;
};

}  // namespace VornCore
