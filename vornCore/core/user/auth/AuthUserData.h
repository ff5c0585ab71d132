#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "VornExport.h"

namespace VornCore {

// The host provider layer's result of a Facebook login ("login": 0 when login and profile request
// succeeded, -1 otherwise) or logout ("logout": 1 when no valid login remains, 0 when one does),
// with the profile and the granted permissions of a login. An immutable value record.
class VORN_CORE_API AuthUserData {
  public:
    using Json = nlohmann::ordered_json;

    AuthUserData(std::string type, int32_t success, std::optional<std::string> id = std::nullopt,
                 std::optional<std::string> name = std::nullopt,
                 std::optional<std::string> gender = std::nullopt,
                 std::optional<std::string> email = std::nullopt,
                 std::optional<std::string> tokenForBusiness = std::nullopt,
                 std::optional<std::vector<std::string>> grantedPermissions = std::nullopt);

    const std::string& type() const noexcept { return type_; }
    int32_t success() const noexcept { return success_; }
    const std::optional<std::string>& id() const noexcept { return id_; }
    const std::optional<std::string>& name() const noexcept { return name_; }
    const std::optional<std::string>& gender() const noexcept { return gender_; }
    const std::optional<std::string>& email() const noexcept { return email_; }
    const std::optional<std::string>& tokenForBusiness() const noexcept { return tokenForBusiness_; }
    const std::optional<std::vector<std::string>>& grantedPermissions() const noexcept {
        return grantedPermissions_;
    }

    bool operator==(const AuthUserData& other) const = default;
    // The eight fields' hashes by the Java rules (an absent field 0; the list as Java's
    // List.hashCode), h = 31 * h + next.
    int32_t hashCode() const noexcept;
    // "AuthUserData(type=…, success=…, id=…, name=…, gender=…, email=…, tokenForBusiness=…,
    // grantedPermissions=[a, b])", absent fields "null".
    std::string toString() const;

    // {"type", "success", then the present optional fields}, in field order; the permissions as
    // an array of texts.
    Json toJson() const;
    // The record from such an object; nullopt when "type" or "success" is missing or of another
    // kind. An optional key of another kind counts as absent.
    static std::optional<AuthUserData> fromJson(const Json& json);

  private:
    std::string type_;
    int32_t success_;
    std::optional<std::string> id_;
    std::optional<std::string> name_;
    std::optional<std::string> gender_;
    std::optional<std::string> email_;
    std::optional<std::string> tokenForBusiness_;
    std::optional<std::vector<std::string>> grantedPermissions_;
};

}  // namespace VornCore
