/*
 * Checks the shape of parsed JSON objects and converts their members to C++ values for the
 * experiment records. A caller runs checkKeys first, because the typed readers fetch through
 * member, which assumes the key is there. Each reader then accepts the JSON types it can convert
 * and hands the rest to fail, which throws. appendUnique serves the opposite direction, building
 * objects for output. No state is kept between calls.
 */
#include "core/vitals/experiment/ExperimentJson.h"

#include <algorithm>
#include <stdexcept>

#include "core/utils/StrictNumbers.h"

namespace VornCore {

using Json = nlohmann::ordered_json;

void ExperimentJson::fail(std::string_view record, std::string_view key, std::string_view what) {
    throw std::invalid_argument(std::string(record) + ": " + std::string(what) + " \"" + std::string(key) +
                                "\"");
}

// Unknown keys are looked for before missing ones, so an object with both faults is reported by
// its unknown key.
void ExperimentJson::checkKeys(const Json& json, std::string_view record,
                               std::initializer_list<std::string_view> required,
                               std::initializer_list<std::string_view> optional) {
    if (!json.is_object()) throw std::invalid_argument(std::string(record) + ": not a JSON object");
    for (const auto& [key, value] : json.items()) {
        const bool known = std::find(required.begin(), required.end(), key) != required.end() ||
                           std::find(optional.begin(), optional.end(), key) != optional.end();
        if (!known) fail(record, key, "unknown key");
    }
    for (std::string_view key : required)
        if (!json.contains(key)) fail(record, key, "missing required key");
}

// The result of find is dereferenced without comparing it to end(), so an absent optional key must
// be ruled out by the caller.
const Json& ExperimentJson::member(const Json& json, std::string_view key) {
    return json.find(key).value();
}

std::string ExperimentJson::text(const Json& json, std::string_view record, std::string_view key) {
    const Json& v = member(json, key);
    if (v.is_string()) return v.get<std::string>();
    // The number is written from its parsed value: 12 gives "12", while 1.50 held as a double
    // gives "1.5".
    if (v.is_number()) return v.dump();
    fail(record, key, "expected a string for");
}

int32_t ExperimentJson::int32(const Json& json, std::string_view record, std::string_view key) {
    const Json& v = member(json, key);
    std::optional<int32_t> value;
    // is_number_integer is also true for unsigned values, so those are taken first and compared as
    // uint64_t; 2147483648 leaves `value` empty and fails. A floating-point number such as 3.0
    // matches no branch and fails too.
    if (v.is_number_integer() && v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u <= static_cast<uint64_t>(INT32_MAX)) value = static_cast<int32_t>(u);
    } else if (v.is_number_integer()) {
        value = narrowToInt32(v.get<int64_t>());
    } else if (v.is_string()) {
        value = parseInt32Strict(v.get_ref<const std::string&>());
    }
    if (!value) fail(record, key, "expected a 32-bit integer for");
    return *value;
}

double ExperimentJson::decimal(const Json& json, std::string_view record, std::string_view key) {
    const Json& v = member(json, key);
    std::optional<double> value;
    if (v.is_number())
        value = v.get<double>();
    else if (v.is_string())
        value = parseDecimalStrict(v.get_ref<const std::string&>());
    if (!value) fail(record, key, "expected a number for");
    return *value;
}

bool ExperimentJson::boolean(const Json& json, std::string_view record, std::string_view key) {
    const Json& v = member(json, key);
    if (!v.is_boolean()) fail(record, key, "expected a Boolean for");
    return v.get<bool>();
}

void ExperimentJson::appendUnique(nlohmann::ordered_json& object, const std::string& key,
                                  nlohmann::ordered_json value) {
    if (object.is_null()) object = nlohmann::ordered_json::object();
    // Going through the underlying container bypasses ordered_map's own emplace, which searches
    // for the key. A key passed twice would therefore be stored twice.
    auto& entries = static_cast<nlohmann::ordered_json::object_t::Container&>(
        object.get_ref<nlohmann::ordered_json::object_t&>());
    entries.emplace_back(key, std::move(value));
}

}  // namespace VornCore
