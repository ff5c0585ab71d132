#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace VornCore {

// The field readers of the experiment records. The user-experiments file is read leniently with
// every number kept as its literal text, so a number field accepts a JSON number or a text that
// holds one, and a text field accepts a text or a number as written. Every failure is a
// std::invalid_argument naming the record and the key.
class ExperimentJson {
  public:
    // Fails unless `json` is an object that holds every key of `required` and no key outside
    // `required` and `optional`.
    static void checkKeys(const nlohmann::ordered_json& json, std::string_view record,
                          std::initializer_list<std::string_view> required,
                          std::initializer_list<std::string_view> optional = {});

    static std::string text(const nlohmann::ordered_json& json, std::string_view record,
                            std::string_view key);
    static int32_t int32(const nlohmann::ordered_json& json, std::string_view record, std::string_view key);
    static double decimal(const nlohmann::ordered_json& json, std::string_view record, std::string_view key);
    static bool boolean(const nlohmann::ordered_json& json, std::string_view record, std::string_view key);

    // Appends `key` -> `value` to the object `object` without searching it first (an ordered
    // JSON object finds a key by walking its entries): for keys that are unique by construction,
    // such as those of a map being written out, so that writing n entries costs O(n).
    static void appendUnique(nlohmann::ordered_json& object, const std::string& key,
                             nlohmann::ordered_json value);

    // The value under `key` of an object known to hold it.
    static const nlohmann::ordered_json& member(const nlohmann::ordered_json& json, std::string_view key);
    [[noreturn]] static void fail(std::string_view record, std::string_view key, std::string_view what);
};

}  // namespace VornCore
