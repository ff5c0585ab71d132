#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "VornConfiguration.h"
#include "flutter/EncodableValue.h"

namespace VornHarness {

using Json = nlohmann::ordered_json;

// JSON to a channel value as Dart would send it: null, Booleans and texts as they are, a whole
// number as int32 when it fits and int64 otherwise, any other number as a double, arrays as
// lists and objects as maps in their key order. An object with one of these keys alone says
// the kind outright: {"$int32": n}, {"$int64": n}, {"$double": x}, {"$bytes": [..]},
// {"$int32list": [..]}, {"$int64list": [..]}, {"$float64list": [..]}, and {"$map": [[k, v], ..]}
// for a map whose keys are not all texts. Throws std::invalid_argument on a mark it cannot read.
VornPlatform::EncodableValue toValue(const Json& json);
// The reverse, with the same marks for int64, the typed lists and maps with other keys; an
// int32 is a plain number and a double a number with a fraction or exponent.
Json toJson(const VornPlatform::EncodableValue& value);

// A module configuration from {"vitals": {"tracking": {"enabled", "trFilterEnable"},
// "experiments": {"enabled"}, "runtimes": {"enabled", "runtimeConfigs"}}, "users": {"enabled",
// "usersAuth": {"loginMethods": {"facebook", "apple"}}}}; absent keys are absent records
// (Booleans false, the runtime map the default).
std::shared_ptr<VornFlutterBridge::VornConfiguration> toConfiguration(const Json& json);

}  // namespace VornHarness
