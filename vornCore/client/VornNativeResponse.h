#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The result record of every core-to-game callback: a success flag `s` and a JSON object `d`
// whose keys keep the order in which they were put. The host forwards toJsonString() to Dart.
class VORN_CORE_API VornNativeResponse {
  public:
    using Json = nlohmann::ordered_json;

    // `d` must be a JSON object; null counts as the empty object, and any other value is logged
    // at error level and replaced by the empty object.
    explicit VornNativeResponse(bool s = true, Json d = Json::object()) noexcept;

    bool s() const noexcept { return s_; }
    void setS(bool s) noexcept { s_ = s; }
    const Json& d() const noexcept { return d_; }
    void setD(Json d) noexcept;

    // A new record with the given values.
    VornNativeResponse copy(bool s, Json d) const noexcept;
    // The same with the fields not given taken from this record.
    VornNativeResponse copy(std::optional<bool> s = std::nullopt,
                            std::optional<Json> d = std::nullopt) const noexcept;

    // Compact JSON: {"s":true|false} followed by ,"d":{...} only when `d` holds a key. Never
    // fails: invalid UTF-8 in a text is replaced by U+FFFD.
    std::string toJsonString() const noexcept;
    // {"s": s, "d": d}, both keys always present.
    Json toJsonObject() const noexcept;

    // Equal `s` and `d` holding equal keys and values, whatever their order (nested objects too).
    bool operator==(const VornNativeResponse& other) const noexcept;
    // 31 * (1231 or 1237) + hash of `d`, in 32-bit arithmetic; equal records hash equal.
    int32_t hash() const noexcept;
    // "VornNativeResponse(s=true, d={...})".
    std::string toString() const noexcept;

    // The record's JSON reader and writer.
    struct VORN_CORE_API Serializer {
        Json serialize(const VornNativeResponse& value) const noexcept;
        // A record from {"s": Boolean, "d": object}; absent keys take the defaults; nullopt when
        // the value has another shape.
        std::optional<VornNativeResponse> deserialize(const Json& json) const noexcept;
    };
    static Serializer serializer() noexcept { return {}; }

  private:
    bool s_ = true;
    Json d_ = Json::object();
};

}  // namespace VornCore
