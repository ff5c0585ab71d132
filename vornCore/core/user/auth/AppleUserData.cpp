/*
 * Holds one Apple sign-in result as a value and turns it into a hash, a log text and JSON, and
 * back from JSON. Only type and success are mandatory; the other five fields are optional
 * throughout. A new field has to be added to each of these conversions to survive a round trip.
 */
#include "core/user/auth/AppleUserData.h"

#include <utility>

#include "core/user/auth/AuthRecordFields.h"

namespace VornCore {
namespace {

// Tells a present secret from an absent one without showing it; a present but empty string also
// prints as "<hidden>".
std::string hidden(const std::optional<std::string>& secret) {
    return secret ? "<hidden>" : "null";
}

}  // namespace

using namespace AuthRecordFields;

AppleUserData::AppleUserData(std::string type, int32_t success, std::optional<std::string> id,
                             std::optional<std::string> name, std::optional<std::string> email,
                             std::optional<std::string> idToken, std::optional<std::string> nonce)
    : type_(std::move(type)),
      success_(success),
      id_(std::move(id)),
      name_(std::move(name)),
      email_(std::move(email)),
      idToken_(std::move(idToken)),
      nonce_(std::move(nonce)) {}

int32_t AppleUserData::hashCode() const noexcept {
    // The running value is unsigned because its overflow wraps, whereas signed overflow is
    // undefined; it becomes signed only on return.
    uint32_t h = static_cast<uint32_t>(javaStringHash(type_));
    h = combine(h, success_);
    for (const auto* field : {&id_, &name_, &email_, &idToken_, &nonce_}) h = combine(h, hashOf(*field));
    return static_cast<int32_t>(h);
}

std::string AppleUserData::toString() const {
    return "AppleUserData(type=" + type_ + ", success=" + std::to_string(success_) +
           ", id=" + textOrNull(id_) + ", name=" + textOrNull(name_) + ", email=" + textOrNull(email_) +
           ", idToken=" + hidden(idToken_) + ", nonce=" + hidden(nonce_) + ")";
}

AppleUserData::Json AppleUserData::toJson() const {
    Json json = Json::object();
    json["type"] = type_;
    json["success"] = success_;
    putPresent(json, "id", id_);
    putPresent(json, "name", name_);
    putPresent(json, "email", email_);
    // Unlike toString, this writes the real token and nonce.
    putPresent(json, "idToken", idToken_);
    putPresent(json, "nonce", nonce_);
    return json;
}

std::optional<AppleUserData> AppleUserData::fromJson(const Json& json) {
    auto type = textAt(json, "type");
    const auto success = int32At(json, "success");
    // Tests presence, not value: a success of 0 passes, while a missing one rejects the whole
    // record.
    if (!type || !success) return std::nullopt;
    return AppleUserData(std::move(*type), *success, textAt(json, "id"), textAt(json, "name"),
                         textAt(json, "email"), textAt(json, "idToken"), textAt(json, "nonce"));
}

}  // namespace VornCore
