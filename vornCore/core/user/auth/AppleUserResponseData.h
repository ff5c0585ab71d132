#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The Apple identity sent to the game: `success` "true" for a completed sign-in ("false" by
// default), and the user's identifier, e-mail and full name. An immutable value record.
class VORN_CORE_API AppleUserResponseData {
  public:
    using Json = nlohmann::ordered_json;

    explicit AppleUserResponseData(std::string success = "false",
                                   std::optional<std::string> appleid = std::nullopt,
                                   std::optional<std::string> emailID = std::nullopt,
                                   std::optional<std::string> fullName = std::nullopt);

    const std::string& success() const noexcept { return success_; }
    const std::optional<std::string>& appleid() const noexcept { return appleid_; }
    const std::optional<std::string>& emailID() const noexcept { return emailID_; }
    const std::optional<std::string>& fullName() const noexcept { return fullName_; }

    bool operator==(const AppleUserResponseData& other) const = default;
    int32_t hashCode() const noexcept;
    // "AppleUserResponseData(success=…, appleid=…, emailID=…, fullName=…)", absent fields "null".
    std::string toString() const;

    // {"success" (only when not "false"), then the present optional fields}, in field order.
    Json toJson() const;
    // Every key may be missing (a missing or non-text "success" reads as "false").
    static AppleUserResponseData fromJson(const Json& json);

  private:
    std::string success_;
    std::optional<std::string> appleid_;
    std::optional<std::string> emailID_;
    std::optional<std::string> fullName_;
};

}  // namespace VornCore
