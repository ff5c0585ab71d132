#include "ArgumentReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include "flutter/StandardMessageCodec.h"

namespace VornFlutterBridge {

using VornPlatform::ByteStreamReader;
using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using Codec = VornPlatform::StandardMessageCodec;

namespace {

// Where a text map's entries go: an owned map, or the part of a list's shared vector of views
// that holds one map. Both take the entries in order and can replace the value of the one at an
// index.
class OwnedEntries {
  public:
    void reserve(size_t count) { map_.reserve(count); }
    size_t size() const noexcept { return map_.size(); }
    std::string_view keyAt(size_t index) const noexcept {
        return (map_.begin() + static_cast<std::ptrdiff_t>(index))->first;
    }
    void append(std::string_view key, std::string_view value) { map_.appendUnique(key, value); }
    void assign(size_t index, std::string_view value) { map_.assignAt(index, std::string(value)); }
    ArgumentReader::TextMap take() { return std::move(map_); }

  private:
    ArgumentReader::TextMap map_;
};

class ViewedEntries {
  public:
    explicit ViewedEntries(std::vector<TextMapList::Entry>& all) : all_(all), base_(all.size()) {}
    // The list reserves for all its maps at once: one map's reserve would defeat the vector's growth.
    void reserve(size_t) noexcept {}
    size_t size() const noexcept { return all_.size() - base_; }
    std::string_view keyAt(size_t index) const noexcept { return all_[base_ + index].first; }
    void append(std::string_view key, std::string_view value) { all_.emplace_back(key, value); }
    void assign(size_t index, std::string_view value) { all_[base_ + index].second = value; }

  private:
    std::vector<TextMapList::Entry>& all_;
    size_t base_;
};

// Builds a text map from entries in Dart's order: a repeated key (only forged bytes repeat one)
// keeps its first place and takes the later value. A small map finds a repeat by comparing keys,
// a large one through a hash index, so that no map costs more than linear time.
template <class Entries>
class TextMapBuilder {
  public:
    // `count` is the number of entries to come.
    TextMapBuilder(Entries& entries, size_t count) : entries_(entries), hashed_(count > kCompared) {
        entries_.reserve(count);
        if (hashed_) index_.reserve(count);
    }
    // The views need to live only for the call when the entries are owned, and as long as the
    // list when they are viewed.
    void put(std::string_view key, std::string_view value) {
        if (hashed_) {
            const auto [at, added] = index_.try_emplace(key, entries_.size());
            if (added) {
                entries_.append(key, value);
            } else {
                entries_.assign(at->second, value);
            }
            return;
        }
        // A small map keeps one bit per key fingerprint: a key whose bit is clear cannot be a
        // repeat, which is every key of a map that Dart built. Only a set bit compares the
        // fingerprints before it, and the text itself only where they match.
        const uint32_t print = fingerprint(key);
        const uint64_t bit = uint64_t{1} << maskBit(print);
        if ((seen_ & bit) != 0) {
            for (size_t index = 0; index < entries_.size(); ++index) {
                if (prints_[index] == print && entries_.keyAt(index) == key) {
                    entries_.assign(index, value);
                    return;
                }
            }
        }
        seen_ |= bit;
        prints_[entries_.size()] = print;
        entries_.append(key, value);
    }

  private:
    static constexpr size_t kCompared = 16;
    // The length, first and last byte of a key.
    static uint32_t fingerprint(std::string_view key) noexcept {
        if (key.empty()) return 0;
        return static_cast<uint32_t>(key.size()) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(key.front())) << 8 |
               static_cast<uint8_t>(key.back());
    }
    // The bit (0 to 63) of a fingerprint in the seen-keys mask: the top six bits of a
    // multiplicative hash, so that one-letter keys spread over the mask too.
    static uint32_t maskBit(uint32_t print) noexcept { return (print * 0x9E3779B1U) >> 26; }
    Entries& entries_;
    bool hashed_;
    uint64_t seen_ = 0;
    std::array<uint32_t, kCompared> prints_{};
    // Keys by their index in the map; the views point into the caller's data, which outlives the
    // builder.
    std::unordered_map<std::string_view, size_t> index_;
};

// Reads, in place, the text map at the reader's position (its tag not read yet) into `entries`;
// false when the value is no map of texts to texts.
template <class Entries>
bool readTextMap(ByteStreamReader& reader, Entries& entries) {
    if (reader.ReadByte() != Codec::kMap) return false;
    const size_t count = reader.ReadSize();
    TextMapBuilder<Entries> builder(entries, count);
    for (size_t i = 0; i < count; ++i) {
        if (reader.ReadByte() != Codec::kString) return false;
        const std::string_view key = reader.ReadStringBody();
        if (reader.ReadByte() != Codec::kString) return false;
        builder.put(key, reader.ReadStringBody());
    }
    return true;
}

std::optional<ArgumentReader::TextMap> readTextMap(ByteStreamReader& reader) {
    OwnedEntries entries;
    if (!readTextMap(reader, entries)) return std::nullopt;
    return entries.take();
}

// The same for a decoded value.
template <class Entries>
bool readTextMap(const EncodableValue& value, Entries& entries) {
    const auto* map = std::get_if<EncodableMap>(&value);
    if (!map) return false;
    TextMapBuilder<Entries> builder(entries, map->size());
    for (const auto& [k, v] : *map) {
        const auto* key = std::get_if<std::string>(&k);
        const auto* text = std::get_if<std::string>(&v);
        if (!key || !text) return false;
        builder.put(*key, *text);
    }
    return true;
}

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

ArgumentReader::ArgumentReader(const VornPlatform::MethodCall& call) : call_(&call) {
    message_ = call.encodedMessage();
    if (!message_) {
        const EncodableValue* arguments = call.arguments();
        const auto* map = arguments ? std::get_if<EncodableMap>(arguments) : nullptr;
        if (map && allKeysText(*map)) map_ = map;
        return;
    }
    // The message was checked whole when the call was decoded, and the decode noted where the
    // entries of an argument map lie: these reads stay inside it and walk no value.
    if ((*message_)[call.argumentsOffset()] != Codec::kMap) return;
    const auto& entries = call.encodedEntries();
    entries_.reserve(entries.size());
    ByteStreamReader reader(message_->data(), message_->size());
    for (const auto& entry : entries) {
        reader.Seek(entry.keyAt);
        if (reader.ReadByte() != Codec::kString) {
            entries_.clear();
            return;
        }
        entries_.push_back({reader.ReadStringBody(), entry.valueAt});
    }
    encodedMap_ = true;
}

std::optional<size_t> ArgumentReader::encodedValueAt(std::string_view key) const noexcept {
    for (const EncodedEntry& entry : entries_) {
        if (entry.key == key) return entry.valueAt;
    }
    return std::nullopt;
}

std::optional<ByteStreamReader> ArgumentReader::encodedReaderAt(std::string_view key) const noexcept {
    const auto at = encodedValueAt(key);
    if (!at) return std::nullopt;
    ByteStreamReader reader(message_->data(), message_->size());
    reader.Seek(*at);
    return reader;
}

EncodableValue ArgumentReader::decodedAt(size_t at) const {
    ByteStreamReader reader(message_->data(), message_->size());
    reader.Seek(at);
    return reader.ReadValue();
}

const EncodableValue* ArgumentReader::value(const std::string& key) const {
    if (encodedMap_) {
        // The arguments are a map with text keys: the decoded tree is one too.
        const auto* map = std::get_if<EncodableMap>(call_->arguments());
        return map ? map->find(EncodableValue(key)) : nullptr;
    }
    if (!map_) return nullptr;
    for (const auto& [k, v] : *map_) {
        const auto* name = std::get_if<std::string>(&k);
        if (name && *name == key) return &v;
    }
    return nullptr;
}

std::optional<std::string> ArgumentReader::text(const std::string& key) const {
    if (encodedMap_) {
        auto reader = encodedReaderAt(key);
        if (!reader) return std::nullopt;
        if (reader->ReadByte() != Codec::kString) return std::nullopt;
        return std::string(reader->ReadStringBody());
    }
    const EncodableValue* v = value(key);
    const auto* s = v ? std::get_if<std::string>(v) : nullptr;
    if (!s) return std::nullopt;
    return *s;
}

std::optional<bool> ArgumentReader::boolean(const std::string& key) const noexcept {
    if (encodedMap_) {
        const auto at = encodedValueAt(key);
        if (!at) return std::nullopt;
        const uint8_t tag = (*message_)[*at];  // inside the checked message
        if (tag == Codec::kTrue) return true;
        if (tag == Codec::kFalse) return false;
        return std::nullopt;
    }
    const EncodableValue* v = value(key);
    const auto* b = v ? std::get_if<bool>(v) : nullptr;
    if (!b) return std::nullopt;
    return *b;
}

std::optional<int32_t> ArgumentReader::int32(const std::string& key) const noexcept {
    if (encodedMap_) {
        const auto at = encodedValueAt(key);
        if (!at) return std::nullopt;
        const uint8_t tag = (*message_)[*at];
        if (tag != Codec::kInt32 && tag != Codec::kInt64 && tag != Codec::kFloat64) return std::nullopt;
        try {
            return toInt32(decodedAt(*at));  // a number: nothing to allocate, nothing to fail
        } catch (...) {
            return std::nullopt;
        }
    }
    const EncodableValue* v = value(key);
    if (!v) return std::nullopt;
    return toInt32(*v);
}

std::optional<ArgumentReader::TextMap> ArgumentReader::textMap(const std::string& key) const {
    if (encodedMap_) {
        auto reader = encodedReaderAt(key);
        if (!reader) return std::nullopt;
        return readTextMap(*reader);
    }
    const EncodableValue* v = value(key);
    if (!v) return std::nullopt;
    return toTextMap(*v);
}

std::optional<TextMapList> ArgumentReader::textMapList(const std::string& key) const {
    if (encodedMap_) {
        auto reader = encodedReaderAt(key);
        if (!reader) return std::nullopt;
        if (reader->ReadByte() != Codec::kList) return std::nullopt;
        const size_t count = reader->ReadSize();
        std::vector<TextMapList::Entry> entries;
        std::vector<size_t> ends;
        ends.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            ViewedEntries into(entries);
            if (!readTextMap(*reader, into)) return std::nullopt;
            ends.push_back(entries.size());
            if (i == 0) {
                // Room for as many maps as large as the first, the common case of a list of
                // events; never more than the bytes left can hold (an entry takes at least four).
                const size_t left = (message_->size() - reader->position()) / 4;
                entries.reserve(entries.size() + std::min(entries.size() * (count - 1), left));
            }
        }
        return TextMapList(std::move(entries), ends);
    }
    const EncodableValue* v = value(key);
    if (!v) return std::nullopt;
    return toTextMapList(*v);
}

std::optional<nlohmann::ordered_json> ArgumentReader::jsonMap(const std::string& key) const {
    if (encodedMap_) {
        const auto at = encodedValueAt(key);
        if (!at || (*message_)[*at] != Codec::kMap) return std::nullopt;
        return toJson(decodedAt(*at));
    }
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
    OwnedEntries entries;
    if (!readTextMap(value, entries)) return std::nullopt;
    return entries.take();
}

std::optional<TextMapList> ArgumentReader::toTextMapList(const EncodableValue& value) {
    const auto* list = std::get_if<EncodableList>(&value);
    if (!list) return std::nullopt;
    size_t total = 0;
    for (const EncodableValue& item : *list) {
        if (const auto* map = std::get_if<EncodableMap>(&item)) total += map->size();
    }
    std::vector<TextMapList::Entry> entries;
    entries.reserve(total);
    std::vector<size_t> ends;
    ends.reserve(list->size());
    for (const EncodableValue& item : *list) {
        ViewedEntries into(entries);
        if (!readTextMap(item, into)) return std::nullopt;
        ends.push_back(entries.size());
    }
    return TextMapList(std::move(entries), ends);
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
