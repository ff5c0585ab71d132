#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The reply record of the maker's servers: {"s": Boolean, "c": text, "a": text, "d": {text: text}}.
// All four keys are required and strictly typed ("s" a JSON boolean, "c" and "a" strings, "d" an
// object whose values are all strings); a reply that breaks this fails to decode.
class BaseWebResponse {
  public:
    // The "d" object, its keys in reply order.
    using Data = nlohmann::ordered_map<std::string, std::string>;

    BaseWebResponse(bool success, std::string controller, std::string action, Data data);

    bool success() const { return success_; }
    const std::string& controller() const { return controller_; }
    const std::string& action() const { return action_; }
    const Data& data() const { return data_; }

    // Decodes `json`. Fails with std::invalid_argument naming the missing or mistyped key, or the
    // parser's failure for text that is no JSON. Keys beyond the four fail too, unless
    // `ignoreUnknownKeys`.
    VORN_CORE_HIDDEN static BaseWebResponse decode(const std::string& json, bool ignoreUnknownKeys = false);
    // The four fields of an already parsed reply object, keys beyond them ignored; failures as
    // decode's, naming `serialName` as the record that was read.
    VORN_CORE_HIDDEN static BaseWebResponse fromObject(const nlohmann::ordered_json& root,
                                                       const std::string& serialName);
    // "{k=v, k2=v2}", the text form of a reply's "d".
    static std::string dataText(const Data& data);
    // Compact JSON with the four keys in declaration order.
    std::string toJson() const;

    BaseWebResponse copy(bool success, std::string controller, std::string action, Data data) const;
    // Value equality over the four fields (the order of "d" does not count).
    bool operator==(const BaseWebResponse& other) const;
    // Combines the fields in declaration order with the multiplier 31 (success as 1231 or 1237);
    // texts hash as Java strings, "d" as a Java map (sum of key hash xor value hash).
    int32_t hashCode() const;
    // "BaseWebResponse(success=true, controller=c, action=a, data={k=v, k2=v2})"
    std::string toString() const;

  private:
    bool success_;
    std::string controller_;
    std::string action_;
    Data data_;
};

}  // namespace VornCore
