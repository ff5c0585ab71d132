#include "core/vitals/track/MapText.h"

namespace VornCore {
namespace {

template <class Map>
std::string textPairs(const Map& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ", ";
        first = false;
        out += key;
        out += '=';
        out += value;
    }
    out += '}';
    return out;
}

}  // namespace

std::string mapText(const DataMap& value) {
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += key + "=" + mapText(item);
        }
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            out += mapText(item);
        }
        return out + "]";
    }
    return dataValueText(value);
}

std::string mapText(const std::map<std::string, std::string>& map) {
    return textPairs(map);
}

std::string mapText(const BaseWebResponse::Data& map) {
    return textPairs(map);
}

std::string mapText(const OrderedTextMap& map) {
    return textPairs(map);
}

std::string mapText(const std::optional<OrderedTextMap>& map) {
    return map ? mapText(*map) : std::string("null");
}

}  // namespace VornCore
