#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace VornCore {

// A request's data map, and every map the request layer hands to the crypto provider: a JSON
// object whose keys keep the order in which they were put. A default-constructed DataMap is the
// JSON null value; the request-crypto operations treat it as the empty map.
using DataMap = nlohmann::ordered_json;

// The text form of one value of a data map where it stands as plain text (the signature text,
// the fallback JSON): a text as it is, a Boolean "true" or "false", every other value as its
// compact JSON (numbers in decimal, null "null"; a text inside a list or map that is not UTF-8
// gets U+FFFD, so this never fails but for memory).
inline std::string dataValueText(const DataMap& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return value.dump(-1, ' ', false, DataMap::error_handler_t::replace);
}

}  // namespace VornCore
