#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace VornCore {

// The consent platform's settings entries: text to text, iterating in insertion order.
using UcSettings = nlohmann::ordered_map<std::string, std::string>;
using ModelJson = nlohmann::ordered_json;

// Shared pieces of the consent result models' text and JSON forms.
class ModelSupport {
  public:
    ModelSupport() = delete;

    static std::string text(bool value) { return value ? "true" : "false"; }
    // "{k1=v1, k2=v2}".
    static std::string text(const UcSettings& map);
    // "[a, b]" from the elements' text forms.
    template <class T>
    static std::string text(const std::vector<T>& list) {
        std::string out = "[";
        for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + list[i].toString();
        return out + "]";
    }

    // Throws std::invalid_argument naming every key of `keys` that `json` (an object) lacks, or
    // naming the model when `json` is not an object.
    static void requireKeys(const ModelJson& json, const char* model,
                            std::initializer_list<const char*> keys);
    static UcSettings settingsFromJson(const ModelJson& json);
    // Compact JSON text; a text that is not UTF-8 gets U+FFFD.
    static std::string encode(const ModelJson& json);
};

}  // namespace VornCore
