#include "flutter/EncodableValue.h"

#include <sstream>

namespace VornPlatform {

EncodableMap::EncodableMap(std::initializer_list<Entry> entries) {
    for (const auto& entry : entries) insert_or_assign(entry.first, entry.second);
}

const EncodableValue* EncodableMap::find(const EncodableValue& key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

void EncodableMap::insert_or_assign(EncodableValue key, EncodableValue value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool EncodableMap::operator==(const EncodableMap& other) const {
    return entries_ == other.entries_;
}

int64_t EncodableValue::LongValue() const {
    if (const auto* i = std::get_if<int32_t>(this)) return *i;
    if (const auto* l = std::get_if<int64_t>(this)) return *l;
    return 0;
}

const char* typeName(const EncodableValue& value) {
    static const char* const names[] = {"null",
                                        "bool",
                                        "int32_t",
                                        "int64_t",
                                        "double",
                                        "std::string",
                                        "std::vector<uint8_t>",
                                        "std::vector<int32_t>",
                                        "std::vector<int64_t>",
                                        "std::vector<double>",
                                        "EncodableList",
                                        "EncodableMap"};
    return names[value.index()];
}

namespace {
template <class T>
void describeList(std::ostringstream& out, const std::vector<T>& items) {
    out << '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out << ", ";
        if constexpr (std::is_same_v<T, uint8_t>)
            out << static_cast<int>(items[i]);
        else
            out << items[i];
    }
    out << ']';
}

void describeInto(std::ostringstream& out, const EncodableValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out << "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out << (v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, std::string>) {
                out << '"' << v << '"';
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out << '[';
                for (size_t i = 0; i < v.size(); ++i) {
                    if (i) out << ", ";
                    describeInto(out, v[i]);
                }
                out << ']';
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out << '{';
                bool first = true;
                for (const auto& [key, item] : v) {
                    if (!first) out << ", ";
                    first = false;
                    describeInto(out, key);
                    out << ": ";
                    describeInto(out, item);
                }
                out << '}';
            } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                                 std::is_same_v<T, double>) {
                out << v;
            } else {
                describeList(out, v);
            }
        },
        static_cast<const EncodableVariant&>(value));
}
}  // namespace

std::string describe(const EncodableValue& value) {
    std::ostringstream out;
    describeInto(out, value);
    return out.str();
}

}  // namespace VornPlatform
