#include "core/vitals/track/MapText.h"

#include "core/utils/TextUtils.h"

namespace VornCore {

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
