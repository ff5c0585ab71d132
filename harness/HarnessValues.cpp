/*
 * Converts between JSON text structures and typed channel values, and builds configuration records
 * from JSON. toValue walks the JSON recursively and hands an object with a lone "$" key to marked,
 * which calls toValue again for the keys and values of a "$map". toJson walks back the other way
 * and adds a mark where plain JSON would lose the type. toConfiguration stands apart: it reads its
 * input through child and flag, which turn wrong or missing parts into null or false instead of
 * throwing. No state is kept between calls.
 */
#include "HarnessValues.h"

#include <limits>
#include <stdexcept>

namespace VornHarness {

using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;

namespace {

// Refuses a non-array and any non-number element by throwing, with the mark in the message; an
// empty array gives an empty list.
template <class T>
std::vector<T> typedList(const Json& items, const char* mark) {
    if (!items.is_array()) throw std::invalid_argument(std::string(mark) + " takes an array");
    std::vector<T> out;
    for (const auto& item : items) {
        if (!item.is_number()) throw std::invalid_argument(std::string(mark) + " takes numbers");
        out.push_back(item.get<T>());
    }
    return out;
}

// Tries the known marks in turn and throws on any other, so a misspelt mark is reported and not
// taken for a map with an odd key.
EncodableValue marked(const std::string& mark, const Json& v) {
    if (mark == "$int32") {
        if (!v.is_number_integer()) throw std::invalid_argument("$int32 takes a whole number");
        auto n = v.get<int64_t>();
        // Compared in 64 bits before narrowing: 2147483647 passes, 2147483648 throws instead of
        // wrapping.
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            throw std::invalid_argument("$int32 out of range");
        return EncodableValue(static_cast<int32_t>(n));
    }
    if (mark == "$int64") {
        if (!v.is_number_integer()) throw std::invalid_argument("$int64 takes a whole number");
        // Stays 64-bit however small it is: a plain 5 would become an int32 in toValue.
        return EncodableValue(v.get<int64_t>());
    }
    if (mark == "$double") {
        // Whole numbers are accepted too, so {"$double": 3} gives 3.0 where a plain 3 gives an
        // int32.
        if (!v.is_number()) throw std::invalid_argument("$double takes a number");
        return EncodableValue(v.get<double>());
    }
    if (mark == "$bytes") return EncodableValue(typedList<uint8_t>(v, "$bytes"));
    if (mark == "$int32list") return EncodableValue(typedList<int32_t>(v, "$int32list"));
    if (mark == "$int64list") return EncodableValue(typedList<int64_t>(v, "$int64list"));
    if (mark == "$float64list") return EncodableValue(typedList<double>(v, "$float64list"));
    if (mark == "$map") {
        if (!v.is_array()) throw std::invalid_argument("$map takes an array of [key, value] pairs");
        EncodableMap map;
        for (const auto& pair : v) {
            if (!pair.is_array() || pair.size() != 2)
                throw std::invalid_argument("$map takes [key, value] pairs");
            // Keys go through toValue as well, so they may carry marks themselves. When a key is
            // repeated, the last pair wins.
            map.insert_or_assign(toValue(pair[0]), toValue(pair[1]));
        }
        return EncodableValue(std::move(map));
    }
    throw std::invalid_argument("unknown mark " + mark);
}

// The presence test must come before json[key], because indexing a const object with a missing key
// is undefined in this library. A value such as 1 or "true" counts as false.
bool flag(const Json& json, const char* key) {
    return json.is_object() && json.contains(key) && json[key].is_boolean() && json[key].get<bool>();
}

// The result points into the given JSON, so it is valid only while that JSON lives unchanged. An
// empty object still gives a non-null pointer.
const Json* child(const Json& json, const char* key) {
    if (!json.is_object() || !json.contains(key) || !json[key].is_object()) return nullptr;
    return &json[key];
}

}  // namespace

EncodableValue toValue(const Json& json) {
    switch (json.type()) {
        case Json::value_t::null:
            return EncodableValue();
        case Json::value_t::boolean:
            return EncodableValue(json.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: {
            // The parser stores non-negative whole numbers as unsigned, so 9223372036854775808 can
            // arrive here; without this test the signed read below would turn it negative.
            if (json.is_number_unsigned() &&
                json.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
                throw std::invalid_argument("whole number out of the 64-bit range");
            auto n = json.get<int64_t>();
            // 2147483647 becomes an int32, 2147483648 an int64.
            if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
                return EncodableValue(static_cast<int32_t>(n));
            return EncodableValue(n);
        }
        case Json::value_t::number_float:
            return EncodableValue(json.get<double>());
        case Json::value_t::string:
            return EncodableValue(json.get<std::string>());
        case Json::value_t::array: {
            EncodableList list;
            for (const auto& item : json) list.push_back(toValue(item));
            return EncodableValue(std::move(list));
        }
        case Json::value_t::object: {
            // Only a lone key is looked at: {"$int32": 1} is a mark, while {"$int32": 1, "a": 2}
            // is an ordinary map with two text keys.
            if (json.size() == 1 && json.begin().key().rfind('$', 0) == 0)
                return marked(json.begin().key(), json.begin().value());
            EncodableMap map;
            for (const auto& [key, item] : json.items())
                map.insert_or_assign(EncodableValue(key), toValue(item));
            return EncodableValue(std::move(map));
        }
        // Reached by kinds that JSON text has no form for, such as the library's binary values.
        default:
            throw std::invalid_argument("unsupported JSON value");
    }
}

Json toJson(const EncodableValue& value) {
    // The visitor picks its branch at compile time for each alternative; the cast at the end hands
    // std::visit the variant beneath EncodableValue.
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t> ||
                                 std::is_same_v<T, double> || std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, int64_t>) {
                // Marked even for small values, since an unmarked 5 would be read back by toValue
                // as an int32.
                return Json{{"$int64", v}};
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                return Json{{"$bytes", v}};
            } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
                return Json{{"$int32list", v}};
            } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
                return Json{{"$int64list", v}};
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                return Json{{"$float64list", v}};
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                // Starts as an explicit array, so an empty list is written as [] and not as null.
                Json out = Json::array();
                for (const auto& item : v) out.push_back(toJson(item));
                return out;
            } else {
                // One key that is not a text switches the whole map to pairs: {1: "a", "b": 2}
                // becomes {"$map": [[1, "a"], ["b", 2]]}. An empty map keeps this true and is
                // written as {}.
                bool textKeys = true;
                for (const auto& entry : v)
                    textKeys = textKeys && std::holds_alternative<std::string>(entry.first);
                if (textKeys) {
                    Json out = Json::object();
                    for (const auto& [key, item] : v) out[std::get<std::string>(key)] = toJson(item);
                    return out;
                }
                Json pairs = Json::array();
                // Json::array forces each pair to be an array, because a bare braced list can be
                // read as an object when its parts look like key and value pairs.
                for (const auto& [key, item] : v) pairs.push_back(Json::array({toJson(key), toJson(item)}));
                return Json{{"$map", pairs}};
            }
        },
        static_cast<const VornPlatform::EncodableVariant&>(value));
}

// Never throws for a wrongly typed section, which counts as absent. An absent section leaves a
// null pointer in its parent, whereas an empty one, such as "users": {}, makes a record with its
// flags false and its children null.
std::shared_ptr<VornFlutterBridge::VornConfiguration> toConfiguration(const Json& json) {
    using namespace VornFlutterBridge;
    std::shared_ptr<VitalsConfig> vitals;
    if (const Json* v = child(json, "vitals")) {
        std::shared_ptr<TrackingConfigs> tracking;
        std::shared_ptr<ExperimentsConfigs> experiments;
        std::shared_ptr<RuntimesConfigs> runtimes;
        if (const Json* t = child(*v, "tracking"))
            tracking = std::make_shared<TrackingConfigs>(flag(*t, "enabled"), flag(*t, "trFilterEnable"));
        if (const Json* e = child(*v, "experiments"))
            experiments = std::make_shared<ExperimentsConfigs>(flag(*e, "enabled"));
        if (const Json* r = child(*v, "runtimes")) {
            // Left unset unless "runtimeConfigs" is an object; an empty object does set it.
            std::optional<RuntimesConfigs::ConfigMap> map;
            if (const Json* m = child(*r, "runtimeConfigs")) map = *m;
            runtimes = std::make_shared<RuntimesConfigs>(flag(*r, "enabled"), map);
        }
        vitals = std::make_shared<VitalsConfig>(tracking, experiments, runtimes);
    }
    std::shared_ptr<UsersConfig> users;
    if (const Json* u = child(json, "users")) {
        std::shared_ptr<UsersAuthConfig> auth;
        if (const Json* a = child(*u, "usersAuth")) {
            std::shared_ptr<AuthLoginMethodsConfig> methods;
            if (const Json* m = child(*a, "loginMethods"))
                methods = std::make_shared<AuthLoginMethodsConfig>(flag(*m, "facebook"), flag(*m, "apple"));
            auth = std::make_shared<UsersAuthConfig>(methods);
        }
        users = std::make_shared<UsersConfig>(flag(*u, "enabled"), auth);
    }
    return std::make_shared<VornConfiguration>(vitals, users);
}

}  // namespace VornHarness
