#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/vitals/track/TrFilterData.h"

namespace VornCore {

// What a downloaded tracking filter configuration makes of the filter's tables.
struct TrFilterConfigUpdate {
    TrFilterConditionMap conditions;  // key -> value -> tids, "*" values merged into the others
    TrFilterTIdMap decisions;         // the previous decisions, with new or newer rules decided
    int32_t configSize = 0;           // the number of config rows
};

// The reader of the downloaded configuration, as functions of their arguments alone (no filter
// state): the filter applies what they return, and the fuzz target drives them directly.
class TrFilterConfigReader {
  public:
    using Top = std::map<std::string, nlohmann::json>;

    // The top-level object of a configuration text, its values as plain values; fails on text that
    // is no JSON object (or nests past the reader's bound).
    static Top parseTop(const std::string& text);
    // Its "lu" (the time of its last update), 0 when absent or not a 32-bit integer.
    static int32_t lastUpdate(const Top& top);
    // The tables the configuration makes from `previous` decisions; nothing when it has no
    // "schema" or "config" list. A rule new to this device, or newer than its decision, is decided
    // now (a draw of TrFilterRandom). Fails on a malformed schema entry or row, or a config of more
    // than TrFilterData::MAX_CONFIG_SIZE rows.
    static std::optional<TrFilterConfigUpdate> read(const Top& top, const TrFilterTIdMap& previous);

    // --- JSON values as plain values: strings, Booleans, 32-bit integers, other numbers as
    // doubles, null as the text "null", arrays as lists, objects as maps. ---
    static nlohmann::json parseJsonValue(const nlohmann::json& element);
    static nlohmann::json parseJsonPrimitive(const nlohmann::json& primitive);
    static Top toMap(const nlohmann::json& object);
};

}  // namespace VornCore
