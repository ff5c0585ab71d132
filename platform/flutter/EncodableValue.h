#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace VornPlatform {

class EncodableValue;

// A list of values, as the standard codec carries it (Dart List).
using EncodableList = std::vector<EncodableValue>;

// A map of values (Dart Map). Unlike a sorted map, it keeps its entries in insertion order:
// the order in which Dart wrote the keys is the order in which native code reads them, and the
// order in which native code puts them is the order Dart sees. Putting a key that is already
// there replaces its value in place. Equality compares the entries in order.
class EncodableMap {
  public:
    using Entry = std::pair<EncodableValue, EncodableValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    EncodableMap() = default;
    EncodableMap(std::initializer_list<Entry> entries);

    // The value under `key`, or nullptr.
    const EncodableValue* find(const EncodableValue& key) const;
    // Puts `value` under `key`: a new key goes to the end, an existing one keeps its place.
    void insert_or_assign(EncodableValue key, EncodableValue value);
    size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

    bool operator==(const EncodableMap& other) const;

  private:
    friend class ByteStreamReader;
    // The decoder's path: appends without looking for an equal key (a message from Dart never
    // repeats one; if forged bytes do, find() answers with the first).
    void append(EncodableValue&& key, EncodableValue&& value);
    std::vector<Entry> entries_;
};

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                                      std::vector<double>, EncodableList, EncodableMap>;

// One value of the standard codec: null, a Boolean, a 32- or 64-bit integer, a double, a UTF-8
// text, one of the four typed lists (bytes, int32, int64, float64), a list or a map. Read it
// with std::get_if / std::holds_alternative as any std::variant.
class EncodableValue : public EncodableVariant {
  public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    // A C string is a text, never a Boolean.
    EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }
    // The 64-bit value of an int32 or int64; 0 for any other kind.
    int64_t LongValue() const;

    bool operator==(const EncodableValue& other) const {
        return static_cast<const EncodableVariant&>(*this) == static_cast<const EncodableVariant&>(other);
    }
    bool operator!=(const EncodableValue& other) const { return !(*this == other); }
};

// Defined here, where EncodableValue is complete.
inline size_t EncodableMap::size() const {
    return entries_.size();
}
inline bool EncodableMap::empty() const {
    return entries_.empty();
}
inline EncodableMap::const_iterator EncodableMap::begin() const {
    return entries_.begin();
}
inline EncodableMap::const_iterator EncodableMap::end() const {
    return entries_.end();
}
inline void EncodableMap::append(EncodableValue&& key, EncodableValue&& value) {
    entries_.emplace_back(std::move(key), std::move(value));
}

// The native name of the kind of `value`: "null", "bool", "int32_t", "int64_t", "double",
// "std::string", "std::vector<uint8_t>", "std::vector<int32_t>", "std::vector<int64_t>",
// "std::vector<double>", "EncodableList" or "EncodableMap".
const char* typeName(const EncodableValue& value);

// A readable text form for logs and test failures: texts quoted, lists in [], maps in {} with
// their entries in order.
std::string describe(const EncodableValue& value);

}  // namespace VornPlatform
