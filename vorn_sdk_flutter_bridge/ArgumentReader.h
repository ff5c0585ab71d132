#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TextMapList.h"
#include "core/utils/OrderedTextMap.h"
#include "flutter/EncodableValue.h"
#include "flutter/MethodCall.h"
#include "flutter/StandardMessageCodec.h"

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
//   argument invalid), in Dart's order; a key repeated in forged bytes keeps its first place and
//   takes the last value;
// - text-map list: a list whose every item is such a map;
// - JSON map: a map with text keys and values of any kind, converted to ordered JSON (integers stay
//   integers, doubles stay doubles, key order kept).
//
// Made from a call decoded off the channel, the reader reads the encoded arguments in place:
// every typed read decodes its own value straight into its result, so a list of event maps
// becomes the facade's maps (views of the texts where they lie in the message) without a value
// tree in between. Its answers are those of a reader made from the decoded value.
//
// The reader refers to the arguments (or the call) it was made from: they must outlive it.
class ArgumentReader {
  public:
    using TextMap = VornCore::OrderedTextMap;

    explicit ArgumentReader(const VornPlatform::EncodableValue* arguments) noexcept;
    explicit ArgumentReader(const VornPlatform::MethodCall& call);

    // Whether the arguments are a map with text keys.
    bool hasMap() const noexcept { return map_ != nullptr || encodedMap_; }
    // The raw value under `key`, or null (also without a map). For a call read in place this
    // decodes the call's arguments whole, once.
    const VornPlatform::EncodableValue* value(const std::string& key) const;

    std::optional<std::string> text(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const noexcept;
    std::optional<int32_t> int32(const std::string& key) const noexcept;
    std::optional<TextMap> textMap(const std::string& key) const;
    // The list's maps are views into the arguments (the call's message, or the value): it lives
    // no longer than they do.
    std::optional<TextMapList> textMapList(const std::string& key) const;
    std::optional<nlohmann::ordered_json> jsonMap(const std::string& key) const;

    // The same rules on a single value.
    static std::optional<int32_t> toInt32(const VornPlatform::EncodableValue& value) noexcept;
    static std::optional<TextMap> toTextMap(const VornPlatform::EncodableValue& value);
    static std::optional<TextMapList> toTextMapList(const VornPlatform::EncodableValue& value);
    // Any value to JSON; nothing when a map inside has a key that is not a text.
    static std::optional<nlohmann::ordered_json> toJson(const VornPlatform::EncodableValue& value);

    // The type name that the invalid-argument line prints: "nil" for no arguments or null, else
    // the native name of the value's kind (a fixed table: "bool", "int32_t", "int64_t", "double",
    // "std::string", "std::vector<uint8_t>", "std::vector<int32_t>", "std::vector<int64_t>",
    // "std::vector<double>", "EncodableList", "EncodableMap").
    static const char* typeName(const VornPlatform::EncodableValue* arguments) noexcept;

  private:
    // An entry of the encoded argument map: its key, in place, and where its value starts.
    struct EncodedEntry {
        std::string_view key;
        size_t valueAt;
    };
    // Where the value under `key` starts in the encoded message; nothing when it is missing.
    std::optional<size_t> encodedValueAt(std::string_view key) const noexcept;
    // A reader of the encoded message at the value under `key`; nothing when it is missing.
    std::optional<VornPlatform::ByteStreamReader> encodedReaderAt(std::string_view key) const noexcept;
    // The value at `at` of the encoded message, decoded.
    VornPlatform::EncodableValue decodedAt(size_t at) const;

    const VornPlatform::EncodableMap* map_ = nullptr;
    const VornPlatform::MethodCall* call_ = nullptr;
    const std::vector<uint8_t>* message_ = nullptr;
    bool encodedMap_ = false;
    std::vector<EncodedEntry> entries_;
};

}  // namespace VornFlutterBridge
