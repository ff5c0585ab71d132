#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "flutter/EncodableValue.h"

namespace VornFlutterBridge {

// Typed reads of a Dart command's arguments, shared by every route. The arguments count only
// when they are a map whose every key is a text; anything else (none, a list, a number, a map
// with another kind of key) reads as no map, and then every key reads as absent.
//
// Each reader answers the value only when it has exactly the asked kind, else nothing, so that a
// route applies its own default or treats the key as missing:
// - text: a text;
// - Boolean: a Boolean (not 0 or 1);
// - 32-bit integer: an int32; an int64 or a double only when it is exactly integral and within
//   32 bits; never a Boolean;
// - text map: a map whose every key and every value is a text (one other value makes the whole
//   argument invalid);
// - text-map list: a list whose every item is such a map;
// - JSON map: a map with text keys and values of any kind, converted to ordered JSON (integers stay
//   integers, doubles stay doubles, key order kept).
//
// The reader refers to the arguments it was made from: they must outlive it.
class ArgumentReader {
  public:
    using TextMap = std::map<std::string, std::string>;

    explicit ArgumentReader(const VornPlatform::EncodableValue* arguments) noexcept;

    // Whether the arguments are a map with text keys.
    bool hasMap() const noexcept { return map_ != nullptr; }
    // The raw value under `key`, or null (also without a map).
    const VornPlatform::EncodableValue* value(const std::string& key) const noexcept;

    std::optional<std::string> text(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const noexcept;
    std::optional<int32_t> int32(const std::string& key) const noexcept;
    std::optional<TextMap> textMap(const std::string& key) const;
    std::optional<std::vector<TextMap>> textMapList(const std::string& key) const;
    std::optional<nlohmann::ordered_json> jsonMap(const std::string& key) const;

    // The same rules on a single value.
    static std::optional<int32_t> toInt32(const VornPlatform::EncodableValue& value) noexcept;
    static std::optional<TextMap> toTextMap(const VornPlatform::EncodableValue& value);
    static std::optional<std::vector<TextMap>> toTextMapList(const VornPlatform::EncodableValue& value);
    // Any value to JSON; nothing when a map inside has a key that is not a text.
    static std::optional<nlohmann::ordered_json> toJson(const VornPlatform::EncodableValue& value);

    // The type name that the invalid-argument line prints: "nil" for no arguments or null, else
    // the native name of the value's kind (a fixed table: "bool", "int32_t", "int64_t", "double",
    // "std::string", "std::vector<uint8_t>", "std::vector<int32_t>", "std::vector<int64_t>",
    // "std::vector<double>", "EncodableList", "EncodableMap").
    static const char* typeName(const VornPlatform::EncodableValue* arguments) noexcept;

  private:
    const VornPlatform::EncodableMap* map_ = nullptr;
};

}  // namespace VornFlutterBridge
