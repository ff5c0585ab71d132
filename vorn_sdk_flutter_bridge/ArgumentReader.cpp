#include "ArgumentReader.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace VornFlutterBridge {

using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;

namespace {

bool allKeysText(const EncodableMap& map) noexcept {
    for (const auto& [key, value] : map) {
        (void)value;
        if (!std::holds_alternative<std::string>(key)) return false;
    }
    return true;
}

template <class T>
nlohmann::ordered_json numberList(const std::vector<T>& items) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const T& item : items) array.push_back(item);
    return array;
}

}  // namespace

ArgumentReader::ArgumentReader(const EncodableValue* arguments) noexcept {
    if (!arguments) return;
    const auto* map = std::get_if<EncodableMap>(arguments);
    if (map && allKeysText(*map)) map_ = map;
}

const EncodableValue* ArgumentReader::value(const std::string& key) const noexcept {
    if (!map_) return nullptr;
    for (const auto& [k, v] : *map_) {
        const auto* name = std::get_if<std::string>(&k);
        if (name && *name == key) return &v;
    }
    return nullptr;
}

std::optional<std::string> ArgumentReader::text(const std::string& key) const {
    const EncodableValue* v = value(key);
    const auto* s = v ? std::get_if<std::string>(v) : nullptr;
    if (!s) return std::nullopt;
    return *s;
}

std::optional<bool> ArgumentReader::boolean(const std::string& key) const noexcept {
    const EncodableValue* v = value(key);
    const auto* b = v ? std::get_if<bool>(v) : nullptr;
    if (!b) return std::nullopt;
    return *b;
}

std::optional<int32_t> ArgumentReader::int32(const std::string& key) const noexcept {
    const EncodableValue* v = value(key);
    if (!v) return std::nullopt;
    return toInt32(*v);
}

std::optional<ArgumentReader::TextMap> ArgumentReader::textMap(const std::string& key) const {
    const EncodableValue* v = value(key);
    if (!v) return std::nullopt;
    return toTextMap(*v);
}

std::optional<std::vector<ArgumentReader::TextMap>> ArgumentReader::textMapList(
    const std::string& key) const {
    const EncodableValue* v = value(key);
    if (!v) return std::nullopt;
    return toTextMapList(*v);
}

std::optional<nlohmann::ordered_json> ArgumentReader::jsonMap(const std::string& key) const {
    const EncodableValue* v = value(key);
    if (!v || !std::holds_alternative<EncodableMap>(*v)) return std::nullopt;
    return toJson(*v);
}

std::optional<int32_t> ArgumentReader::toInt32(const EncodableValue& value) noexcept {
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (const auto* i = std::get_if<int32_t>(&value)) return *i;
    if (const auto* l = std::get_if<int64_t>(&value)) {
        if (*l < kMin || *l > kMax) return std::nullopt;
        return static_cast<int32_t>(*l);
    }
    if (const auto* d = std::get_if<double>(&value)) {
        // NaN fails both comparisons; the range test comes before the cast, which would
        // otherwise be undefined.
        if (!(*d >= static_cast<double>(kMin) && *d <= static_cast<double>(kMax))) return std::nullopt;
        if (std::trunc(*d) != *d) return std::nullopt;
        return static_cast<int32_t>(*d);
    }
    return std::nullopt;
}

std::optional<ArgumentReader::TextMap> ArgumentReader::toTextMap(const EncodableValue& value) {
    const auto* map = std::get_if<EncodableMap>(&value);
    if (!map) return std::nullopt;
    TextMap out;
    for (const auto& [k, v] : *map) {
        const auto* key = std::get_if<std::string>(&k);
        const auto* text = std::get_if<std::string>(&v);
        if (!key || !text) return std::nullopt;
        out.insert_or_assign(*key, *text);
    }
    return out;
}

std::optional<std::vector<ArgumentReader::TextMap>> ArgumentReader::toTextMapList(
    const EncodableValue& value) {
    const auto* list = std::get_if<EncodableList>(&value);
    if (!list) return std::nullopt;
    std::vector<TextMap> out;
    out.reserve(list->size());
    for (const EncodableValue& item : *list) {
        auto map = toTextMap(item);
        if (!map) return std::nullopt;
        out.push_back(std::move(*map));
    }
    return out;
}

std::optional<nlohmann::ordered_json> ArgumentReader::toJson(const EncodableValue& value) {
    using Json = nlohmann::ordered_json;
    return std::visit(
        [](const auto& v) -> std::optional<Json> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return Json(nullptr);
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
                return Json(v);
            } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
                return Json(static_cast<Json::number_integer_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return Json(static_cast<Json::number_float_t>(v));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                Json array = Json::array();
                for (const EncodableValue& item : v) {
                    auto converted = toJson(item);
                    if (!converted) return std::nullopt;
                    array.push_back(std::move(*converted));
                }
                return array;
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                Json object = Json::object();
                for (const auto& [k, item] : v) {
                    const auto* key = std::get_if<std::string>(&k);
                    if (!key) return std::nullopt;
                    auto converted = toJson(item);
                    if (!converted) return std::nullopt;
                    object[*key] = std::move(*converted);
                }
                return object;
            } else {
                return numberList(v);
            }
        },
        static_cast<const VornPlatform::EncodableVariant&>(value));
}

const char* ArgumentReader::typeName(const EncodableValue* arguments) noexcept {
    if (!arguments || arguments->IsNull()) return "nil";
    return VornPlatform::typeName(*arguments);
}

}  // namespace VornFlutterBridge
