/*
 * Supplies the settings text form, the key check, the settings reader and the JSON encoder shared
 * by the consent result models.
 */
#include "core/compliance/models/ModelSupport.h"

#include <stdexcept>

namespace VornCore {

std::string ModelSupport::text(const UcSettings& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : map) {
        out += (first ? "" : ", ") + k + "=" + v;
        first = false;
    }
    return out + "}";
}

void ModelSupport::requireKeys(const ModelJson& json, const char* model,
                               std::initializer_list<const char*> keys) {
    // contains answers false on a non-object, so without this check an array would be reported as
    // lacking the keys.
    if (!json.is_object()) throw std::invalid_argument(std::string(model) + ": a JSON object is required");
    std::string missing;
    // Collects before throwing: for keys a, b, c and the JSON {"b":1} the message ends in "a, c".
    // A key whose value is null counts as present.
    for (const char* key : keys)
        if (!json.contains(key)) missing += (missing.empty() ? "" : ", ") + std::string(key);
    if (!missing.empty())
        throw std::invalid_argument(std::string(model) + ": missing required fields: " + missing);
}

UcSettings ModelSupport::settingsFromJson(const ModelJson& json) {
    UcSettings out;
    // Entries keep the order of the JSON object; a value that is not a string throws from get.
    for (const auto& [k, v] : json.items()) out[k] = v.get<std::string>();
    return out;
}

std::string ModelSupport::encode(const ModelJson& json) {
    // -1 keeps the dump on one line and false leaves non-ASCII characters unescaped; the default
    // error handler would throw on invalid UTF-8 instead of replacing it.
    return json.dump(-1, ' ', false, ModelJson::error_handler_t::replace);
}

}  // namespace VornCore
