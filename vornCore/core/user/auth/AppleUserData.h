#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The host provider layer's result of one Sign in with Apple: its kind ("apple_login"), 0 for a
// completed platform sign-in or -1 for a failed or cancelled one, and what the platform gave. An
// immutable value record. `idToken` and `nonce` are secrets of the sign-in: the text form hides
// them and no log line shows them.
class VORN_CORE_API AppleUserData {
  public:
    using Json = nlohmann::ordered_json;

    AppleUserData(std::string type, int32_t success, std::optional<std::string> id = std::nullopt,
                  std::optional<std::string> name = std::nullopt,
                  std::optional<std::string> email = std::nullopt,
                  std::optional<std::string> idToken = std::nullopt,
                  std::optional<std::string> nonce = std::nullopt);

    const std::string& type() const noexcept { return type_; }
    int32_t success() const noexcept { return success_; }
    const std::optional<std::string>& id() const noexcept { return id_; }
    const std::optional<std::string>& name() const noexcept { return name_; }
    const std::optional<std::string>& email() const noexcept { return email_; }
    const std::optional<std::string>& idToken() const noexcept { return idToken_; }
    // The raw nonce of the sign-in request (not its digest).
    const std::optional<std::string>& nonce() const noexcept { return nonce_; }

    bool operator==(const AppleUserData& other) const = default;
    // The seven fields' hashes by the Java rules (an absent field 0), h = 31 * h + next.
    int32_t hashCode() const noexcept;
    // "AppleUserData(type=…, success=…, id=…, name=…, email=…, idToken=…, nonce=…)", absent
    // fields "null", a present token or nonce "<hidden>".
    std::string toString() const;

    // {"type", "success", then the present optional fields}, in field order.
    Json toJson() const;
    // The record from such an object; nullopt when "type" or "success" is missing or of another
    // kind. An optional key of another kind counts as absent.
    static std::optional<AppleUserData> fromJson(const Json& json);

  private:
    std::string type_;
    int32_t success_;
    std::optional<std::string> id_;
    std::optional<std::string> name_;
    std::optional<std::string> email_;
    std::optional<std::string> idToken_;
    std::optional<std::string> nonce_;
};

}  // namespace VornCore
