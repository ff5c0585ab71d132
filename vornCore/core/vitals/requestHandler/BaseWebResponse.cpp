/*
 * Converts a server reply between JSON text and a value object that can be compared, hashed and
 * printed. decode() parses the text, refuses unknown keys unless told otherwise, and leaves the
 * four fields to fromObject(), which also serves callers that hold a parsed object. Each field
 * passes through small helpers that throw std::invalid_argument naming the key, so an object is
 * built only after every check has passed. Equality and hash both disregard the order of the "d"
 * entries and must stay in step.
 */
#include "core/vitals/requestHandler/BaseWebResponse.h"

#include <stdexcept>

#include "core/utils/JavaHash.h"

namespace VornCore {
namespace {

constexpr const char* kSerialName = "vornCore.core.vitals.requestHandler.BaseWebResponse";

// The result refers into `object` and is valid only while that lives unchanged. A key whose value
// is null counts as present, so it fails later as mistyped and not as missing.
const nlohmann::ordered_json& required(const nlohmann::ordered_json& object, const char* key,
                                       const std::string& serialName) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw std::invalid_argument(std::string("Field '") + key +
                                    "' is required for type with serial name '" + serialName +
                                    "', but it was missing");
    }
    return *it;
}

[[noreturn]] void mistyped(const std::string& key, const char* expected) {
    throw std::invalid_argument("Unexpected JSON value at key '" + key + "': expected " + expected);
}

std::string requiredString(const nlohmann::ordered_json& object, const char* key,
                           const std::string& serialName) {
    const auto& v = required(object, key, serialName);
    if (!v.is_string()) mistyped(key, "a string");
    return v.get<std::string>();
}

}  // namespace

BaseWebResponse::BaseWebResponse(bool success, std::string controller, std::string action, Data data)
    : success_(success),
      controller_(std::move(controller)),
      action_(std::move(action)),
      data_(std::move(data)) {}

BaseWebResponse BaseWebResponse::decode(const std::string& json, bool ignoreUnknownKeys) {
    auto root = nlohmann::ordered_json::parse(json);  // fails with the parser's error
    if (!root.is_object())
        throw std::invalid_argument("Expected a JSON object for '" + std::string(kSerialName) + "'");
    // Runs before the required keys are looked up: {"x": 1} is reported as the unknown key 'x',
    // not as a missing "s".
    if (!ignoreUnknownKeys) {
        for (const auto& item : root.items()) {
            const auto& k = item.key();
            if (k != "s" && k != "c" && k != "a" && k != "d")
                throw std::invalid_argument("Encountered an unknown key '" + k + "'");
        }
    }
    return fromObject(root, kSerialName);
}

BaseWebResponse BaseWebResponse::fromObject(const nlohmann::ordered_json& root,
                                            const std::string& serialName) {
    // decode() has already checked this, but a direct caller may pass an array or a plain value.
    if (!root.is_object()) throw std::invalid_argument("Expected a JSON object for '" + serialName + "'");
    const auto& s = required(root, "s", serialName);
    if (!s.is_boolean()) mistyped("s", "a boolean");
    std::string c = requiredString(root, "c", serialName);
    std::string a = requiredString(root, "a", serialName);
    const auto& d = required(root, "d", serialName);
    if (!d.is_object()) mistyped("d", "an object");
    Data data;
    for (const auto& item : d.items()) {
        // The key is reported with its path: {"n": 5} under "d" fails as 'd.n'. An empty "d" is
        // accepted and gives empty data.
        if (!item.value().is_string()) mistyped("d." + item.key(), "a string");
        data[item.key()] = item.value().get<std::string>();
    }
    return BaseWebResponse(s.get<bool>(), std::move(c), std::move(a), std::move(data));
}

std::string BaseWebResponse::toJson() const {
    nlohmann::ordered_json out;
    out["s"] = success_;
    out["c"] = controller_;
    out["a"] = action_;
    // Put in before the loop so that empty data is written as "d":{}; without it the key would be
    // absent and decode() would refuse the text.
    out["d"] = nlohmann::ordered_json::object();
    for (const auto& [k, v] : data_) out["d"][k] = v;
    return out.dump();
}

BaseWebResponse BaseWebResponse::copy(bool success, std::string controller, std::string action,
                                      Data data) const {
    return BaseWebResponse(success, std::move(controller), std::move(action), std::move(data));
}

bool BaseWebResponse::operator==(const BaseWebResponse& other) const {
    if (success_ != other.success_ || controller_ != other.controller_ || action_ != other.action_ ||
        data_.size() != other.data_.size())
        return false;
    // Keys are unique and the sizes are equal, so looking up this side's entries in the other is
    // enough; no second pass the other way is needed.
    for (const auto& [k, v] : data_) {
        auto it = other.data_.find(k);
        if (it == other.data_.end() || it->second != v) return false;
    }
    return true;
}

// Computes in uint32_t because the sums wrap as Java's int does, while signed overflow is
// undefined in C++. For success=true, controller "a" (97), action "b" (98) and empty data: 1231 *
// 31 + 97 = 38258, then * 31 + 98 = 1186096, then * 31 + 0 = 36768976.
int32_t BaseWebResponse::hashCode() const {
    uint32_t mapHash = 0;
    // Addition makes the order of entries irrelevant, as operator== requires. The entry a=b adds
    // 97 xor 98 = 3.
    for (const auto& [k, v] : data_) mapHash += static_cast<uint32_t>(javaStringHash(k) ^ javaStringHash(v));
    uint32_t h = static_cast<uint32_t>(javaBooleanHash(success_));
    h = 31 * h + static_cast<uint32_t>(javaStringHash(controller_));
    h = 31 * h + static_cast<uint32_t>(javaStringHash(action_));
    h = 31 * h + mapHash;
    return static_cast<int32_t>(h);
}

// Keys and values are not escaped, so a value holding ", " or "=" cannot be told apart from a
// separator; the text is for reading, not for parsing back. Empty data gives "{}".
std::string BaseWebResponse::dataText(const Data& data) {
    std::string text = "{";
    bool first = true;
    for (const auto& [k, v] : data) {
        if (!first) text += ", ";
        first = false;
        text += k + "=" + v;
    }
    text += "}";
    return text;
}

std::string BaseWebResponse::toString() const {
    return std::string("BaseWebResponse(success=") + (success_ ? "true" : "false") +
           ", controller=" + controller_ + ", action=" + action_ + ", data=" + dataText(data_) + ")";
}

}  // namespace VornCore
