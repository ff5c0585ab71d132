/*
 * Builds, hashes, prints and converts to and from JSON the Apple identity record. The four fields
 * are moved in once by the constructor, and the other methods read them in the same order through
 * the shared AuthRecordFields helpers.
 */
#include "core/user/auth/AppleUserResponseData.h"

#include <utility>

#include "core/user/auth/AuthRecordFields.h"

namespace VornCore {

using namespace AuthRecordFields;

AppleUserResponseData::AppleUserResponseData(std::string success, std::optional<std::string> appleid,
                                             std::optional<std::string> emailID,
                                             std::optional<std::string> fullName)
    : success_(std::move(success)),
      appleid_(std::move(appleid)),
      emailID_(std::move(emailID)),
      fullName_(std::move(fullName)) {}

// Kept in uint32_t so that the repeated multiplication by 31 wraps as Java's int does, where
// signed overflow would be undefined in C++.
int32_t AppleUserResponseData::hashCode() const noexcept {
    uint32_t h = static_cast<uint32_t>(javaStringHash(success_));
    for (const auto* field : {&appleid_, &emailID_, &fullName_}) h = combine(h, hashOf(*field));
    return static_cast<int32_t>(h);
}

std::string AppleUserResponseData::toString() const {
    return "AppleUserResponseData(success=" + success_ + ", appleid=" + textOrNull(appleid_) +
           ", emailID=" + textOrNull(emailID_) + ", fullName=" + textOrNull(fullName_) + ")";
}

AppleUserResponseData::Json AppleUserResponseData::toJson() const {
    Json json = Json::object();
    // The default is left out of the object and fromJson puts it back, so a "false" record
    // survives the round trip.
    if (success_ != "false") json["success"] = success_;
    putPresent(json, "appleid", appleid_);
    putPresent(json, "emailID", emailID_);
    putPresent(json, "fullName", fullName_);
    return json;
}

AppleUserResponseData AppleUserResponseData::fromJson(const Json& json) {
    return AppleUserResponseData(textAt(json, "success").value_or("false"), textAt(json, "appleid"),
                                 textAt(json, "emailID"), textAt(json, "fullName"));
}

}  // namespace VornCore
