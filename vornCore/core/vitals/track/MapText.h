#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/utils/OrderedTextMap.h"
#include "core/vitals/requestHandler/BaseWebResponse.h"
#include "core/vitals/requestHandler/DataMap.h"

namespace VornCore {

// The text forms of maps in the tracking log lines: "{key=value, key2=value2}" in the map's
// order, nested maps in the same form, lists as "[a, b]", texts as they are, numbers in decimal,
// Booleans as "true"/"false", null as "null".
std::string mapText(const DataMap& value);
std::string mapText(const std::map<std::string, std::string>& map);
std::string mapText(const OrderedTextMap& map);
std::string mapText(const BaseWebResponse::Data& map);
// "null" for an absent map.
std::string mapText(const std::optional<OrderedTextMap>& map);

}  // namespace VornCore
