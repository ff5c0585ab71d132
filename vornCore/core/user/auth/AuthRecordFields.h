#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/utils/JavaHash.h"

namespace VornCore::AuthRecordFields {

// Shared field rules of the sign-in records.

// `value` or "null".
inline std::string textOrNull(const std::optional<std::string>& value) {
    return value ? *value : "null";
}

// Java's hash of an optional text: 0 when absent.
inline int32_t hashOf(const std::optional<std::string>& value) noexcept {
    return value ? javaStringHash(*value) : 0;
}

inline uint32_t combine(uint32_t h, int32_t next) noexcept {
    return 31 * h + static_cast<uint32_t>(next);
}

// Writes `value` under `key` when present.
inline void putPresent(nlohmann::ordered_json& json, const char* key,
                       const std::optional<std::string>& value) {
    if (value) json[key] = *value;
}

// The text under `key`, absent when missing or of another kind.
inline std::optional<std::string> textAt(const nlohmann::ordered_json& json, const char* key) {
    if (!json.is_object()) return std::nullopt;
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The signed 32-bit number under `key`, absent when missing, of another kind or out of range.
inline std::optional<int32_t> int32At(const nlohmann::ordered_json& json, const char* key) {
    if (!json.is_object()) return std::nullopt;
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_integer()) return std::nullopt;
    const auto v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace VornCore::AuthRecordFields
