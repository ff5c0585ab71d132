/*
 * Builds, hashes, prints and converts to and from JSON the Facebook result record. Simple optional
 * texts go through the AuthRecordFields helpers, while the permission list is handled by hand in
 * each method. An absent list and an empty one stay distinct throughout: they hash, print and
 * serialize differently.
 */
#include "core/user/auth/AuthUserData.h"

#include <utility>

#include "core/user/auth/AuthRecordFields.h"

namespace VornCore {

using namespace AuthRecordFields;

AuthUserData::AuthUserData(std::string type, int32_t success, std::optional<std::string> id,
                           std::optional<std::string> name, std::optional<std::string> gender,
                           std::optional<std::string> email, std::optional<std::string> tokenForBusiness,
                           std::optional<std::vector<std::string>> grantedPermissions)
    : type_(std::move(type)),
      success_(success),
      id_(std::move(id)),
      name_(std::move(name)),
      gender_(std::move(gender)),
      email_(std::move(email)),
      tokenForBusiness_(std::move(tokenForBusiness)),
      grantedPermissions_(std::move(grantedPermissions)) {}

int32_t AuthUserData::hashCode() const noexcept {
    uint32_t h = static_cast<uint32_t>(javaStringHash(type_));
    h = combine(h, success_);
    // The order of the fields is part of the hash: swapping two of them changes the result for the
    // same record.
    for (const auto* field : {&id_, &name_, &gender_, &email_, &tokenForBusiness_})
        h = combine(h, hashOf(*field));
    int32_t list = 0;
    if (grantedPermissions_) {
        // The seed is 1, as in Java's List.hashCode, so an empty list gives 1 and an absent one 0.
        // For ["a", "b"] it runs 31 * 1 + 97 = 128, then 31 * 128 + 98 = 4066.
        uint32_t l = 1;
        for (const auto& p : *grantedPermissions_) l = combine(l, javaStringHash(p));
        list = static_cast<int32_t>(l);
    }
    return static_cast<int32_t>(combine(h, list));
}

std::string AuthUserData::toString() const {
    std::string permissions = "null";
    if (grantedPermissions_) {
        permissions = "[";
        for (size_t i = 0; i < grantedPermissions_->size(); ++i) {
            if (i) permissions += ", ";
            // Entries are written without quotes or escapes, so the text is for reading and can't
            // be parsed back reliably.
            permissions += (*grantedPermissions_)[i];
        }
        permissions += "]";
    }
    return "AuthUserData(type=" + type_ + ", success=" + std::to_string(success_) +
           ", id=" + textOrNull(id_) + ", name=" + textOrNull(name_) + ", gender=" + textOrNull(gender_) +
           ", email=" + textOrNull(email_) + ", tokenForBusiness=" + textOrNull(tokenForBusiness_) +
           ", grantedPermissions=" + permissions + ")";
}

AuthUserData::Json AuthUserData::toJson() const {
    Json json = Json::object();
    json["type"] = type_;
    json["success"] = success_;
    putPresent(json, "id", id_);
    putPresent(json, "name", name_);
    putPresent(json, "gender", gender_);
    putPresent(json, "email", email_);
    putPresent(json, "tokenForBusiness", tokenForBusiness_);
    // An empty list is written as [], which fromJson reads back as a present, empty list.
    if (grantedPermissions_) json["grantedPermissions"] = *grantedPermissions_;
    return json;
}

std::optional<AuthUserData> AuthUserData::fromJson(const Json& json) {
    auto type = textAt(json, "type");
    const auto success = int32At(json, "success");
    // A success outside the signed 32-bit range, such as 2147483648, or a fractional number such
    // as 1.0 also rejects the record. Past this line json is known to be an object, because textAt
    // finds nothing in other kinds.
    if (!type || !success) return std::nullopt;
    std::optional<std::vector<std::string>> permissions;
    const auto it = json.find("grantedPermissions");
    if (it != json.end() && it->is_array()) {
        permissions.emplace();
        // Entries that are not texts are skipped rather than failing the record: ["email", 5]
        // gives ["email"], and [5] gives a present, empty list.
        for (const auto& p : *it)
            if (p.is_string()) permissions->push_back(p.get<std::string>());
    }
    return AuthUserData(std::move(*type), *success, textAt(json, "id"), textAt(json, "name"),
                        textAt(json, "gender"), textAt(json, "email"), textAt(json, "tokenForBusiness"),
                        std::move(permissions));
}

}  // namespace VornCore
