#include "core/vitals/track/MapText.h"

#include "core/utils/TextUtils.h"

namespace VornCore {

namespace {

// Appends the text of `value` to `out`: an upload's message holds a batch of tens of kilobytes,
// which is copied once, not once per level of nesting.
void appendMapText(const DataMap& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += key;
            out += '=';
            appendMapText(item, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            appendMapText(item, out);
        }
        out += ']';
    } else if (value.is_string()) {
        out += value.get_ref<const std::string&>();
    } else {
        out += dataValueText(value);
    }
}

}  // namespace

std::string mapText(const DataMap& value) {
    std::string out;
    appendMapText(value, out);
    return out;
}

std::string mapText(const std::map<std::string, std::string>& map) {
    return pairsText(map);
}

std::string mapText(const BaseWebResponse::Data& map) {
    return pairsText(map);
}

std::string mapText(const OrderedTextMap& map) {
    return pairsText(map);
}

std::string mapText(const std::optional<OrderedTextMap>& map) {
    return map ? mapText(*map) : std::string("null");
}

}  // namespace VornCore
