/*
 * Turns the JSON config of the tracking filter into a decision per rule and an index from
 * condition key and value to the tids that name them. parseTop normalises the text into a map of
 * its top-level entries, from which lastUpdate takes the stamp and read builds the update. read
 * collects the column keys from the schema first, then goes through the rows, and spreads the "*"
 * rules last, once every value is known. It works on a copy of the earlier decisions, so a throw
 * midway leaves the caller's map unchanged.
 */
#include "core/vitals/track/TrFilterConfigReader.h"

#include <stdexcept>
#include <vector>

#include "core/utils/FailureText.h"
#include "core/utils/SplitText.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/track/TrFilterJson.h"
#include "core/vitals/track/TrFilterRandom.h"
#include "core/vitals/track/TrackingFiltration.h"

namespace VornCore {
namespace {

using Json = nlohmann::json;

constexpr ModuleLogger kLog{TrackingFiltration::TAG};

int32_t requireIntCell(const Json& row, size_t index, const char* name) {
    const Json& cell = row[index];
    if (!TrFilterJson::isInt32(cell)) {
        throw std::invalid_argument(std::string(name) + " cell " + TrFilterJson::valueText(cell) +
                                    " is not a 32-bit integer");
    }
    return TrFilterJson::toInt32(cell);
}

// The condition values a cell names: the pieces of a string split on "," (empty pieces and
// blanks kept), or one number written as text; nothing for Booleans, lists and maps.
std::vector<std::string> conditionValues(const Json& cell) {
    if (cell.is_string()) return splitKeepingEmpty(cell.get_ref<const std::string&>(), ',');
    if (cell.is_number()) return {TrFilterJson::valueText(cell)};
    return {};
}

// The condition key of each schema column ("null" for a column without "k").
std::vector<std::string> schemaKeys(const Json& schema) {
    // Keys are matched to row cells by position, so a column without "k" still needs an entry, or
    // every later key would shift by one.
    std::vector<std::string> keys;
    for (const Json& column : schema) {
        if (!column.is_object()) {
            throw std::invalid_argument("schema entry " + TrFilterJson::valueText(column) +
                                        " is not an object");
        }
        const auto k = column.find("k");
        keys.push_back(k == column.end() ? "null" : TrFilterJson::valueText(*k));
    }
    return keys;
}

// Decides the rule `tid` of `version` unless this device holds a decision of that version or newer.
void decide(TrFilterTIdMap& decisions, int32_t tid, int32_t version, float keepShare, bool syncFlag,
            int32_t weight) {
    try {
        auto known = decisions.find(tid);
        // An equal or older version keeps the stored draw together with its sync flag and weight,
        // so a changed share takes effect only with a higher version. With version 3 stored, a row
        // of version 3 changes nothing and one of version 4 draws again.
        if (known == decisions.end() || known->second.version < version) {
            const float r = TrFilterRandom::next();
            // Turns the share to keep into a bound for dropping: a keepShare of 0.25 gives 0.75,
            // so a draw of 0.6 stores true as the first flag and a draw of 0.8 stores false.
            const float dropBelow = 1.0f - keepShare;
            decisions[tid] = TrFilterTIdInfo{r < dropBelow, syncFlag, version, weight};
        }
        kLog.debug([&] {
            return "updated TrFilterExperiment for tId : " + std::to_string(tid) + " =>  " +
                   decisions[tid].toString();
        });
    } catch (...) {
        kLog.debug("Error while updateTrFilterExperiment " + failureText(std::current_exception()));
    }
}

// Adds the rule's condition values to `conditions`, under the key of each condition column.
void addConditions(TrFilterConditionMap& conditions, const Json& row, int32_t tid,
                   const std::vector<std::string>& keys) {
    for (int32_t column = TrackingFiltration::FIRST_CONDITION_COLUMN;
         column <= TrackingFiltration::LAST_CONDITION_COLUMN; ++column) {
        const std::vector<std::string> values = conditionValues(row[static_cast<size_t>(column)]);
        // Comes before the schema check, so a schema with too few columns fails only when a cell
        // beyond its end names values.
        if (values.empty()) continue;
        if (static_cast<size_t>(column) >= keys.size()) {
            throw std::invalid_argument("condition column " + std::to_string(column) +
                                        " has no schema entry");
        }
        // Columns with the same key share one value map. For tid 7, a cell "US,CA" under the key
        // "geo" puts 7 into the sets of both "US" and "CA".
        auto& byValue = conditions[keys[static_cast<size_t>(column)]];
        for (const std::string& value : values) byValue[value].insert(tid);
    }
}

// Reads one config row into the update; a short row, a row without a keep share and a row of
// tid 0 are skipped.
void readRow(TrFilterConfigUpdate& update, const Json& row, const std::vector<std::string>& keys) {
    kLog.debug([&] { return "createTFExperimentMap config " + TrFilterJson::valueText(row); });
    if (!row.is_array()) throw std::invalid_argument("config row is not an array");
    // Must precede the cell reads below, because operator[] on a const JSON array does not check
    // bounds.
    if (row.size() < static_cast<size_t>(TrackingFiltration::CONFIG_ROW_SIZE)) {
        kLog.debug("createTFExperimentMap config skipped as config size " + std::to_string(row.size()) +
                   " < " + std::to_string(TrackingFiltration::CONFIG_ROW_SIZE) + " ");
        return;
    }
    const int32_t tid = requireIntCell(row, 0, "tid");
    const int32_t version = requireIntCell(row, 1, "version");
    const std::optional<float> keepShare = TrFilterJson::parseFloat(TrFilterJson::valueText(row[14]));
    const int32_t weight = requireIntCell(row, 12, "weight");
    const bool syncFlag = requireIntCell(row, 13, "sync") == 1;
    // Skips this row alone, whereas an integer cell that fails above throws and ends the whole
    // read.
    if (!keepShare) {
        kLog.debug([&] { return "Config is null : " + TrFilterJson::valueText(row); });
        return;
    }
    if (tid == 0) {
        // 0 is the engine's "no rule"; a rule under it would answer for every unmatched event.
        kLog.debug("createTFExperimentMap config skipped as tId 0 stands for no rule");
        return;
    }
    decide(update.decisions, tid, version, *keepShare, syncFlag, weight);
    addConditions(update.conditions, row, tid, keys);
}

// A "*" condition accepts every value, so its tids join the set of every other value.
void mergeStarValues(TrFilterConditionMap& conditions) {
    // Keys are handled separately. If "*" holds {7} and "US" holds {3}, "US" ends as {3, 7} while
    // "*" stays {7}; a key without "*" is left as it is.
    for (auto& [key, byValue] : conditions) {
        const auto star = byValue.find("*");
        if (star == byValue.end()) continue;
        for (auto& [value, tids] : byValue) {
            if (value != "*") tids.insert(star->second.begin(), star->second.end());
        }
    }
}

}  // namespace

TrFilterConfigReader::Top TrFilterConfigReader::parseTop(const std::string& text) {
    const Json parsed = TrFilterJson::parseBounded(text);
    if (!parsed.is_object()) throw std::invalid_argument("the tracking filter config is not a JSON object");
    return toMap(parsed);
}

int32_t TrFilterConfigReader::lastUpdate(const Top& top) {
    const auto lu = top.find("lu");
    return lu != top.end() && TrFilterJson::isInt32(lu->second) ? TrFilterJson::toInt32(lu->second) : 0;
}

std::optional<TrFilterConfigUpdate> TrFilterConfigReader::read(const Top& top,
                                                               const TrFilterTIdMap& previous) {
    const auto schema = top.find("schema");
    // A missing or non-array schema or config yields nullopt, while a malformed entry inside
    // either one throws.
    if (schema == top.end() || !schema->second.is_array()) return std::nullopt;
    const std::vector<std::string> keys = schemaKeys(schema->second);

    const auto config = top.find("config");
    if (config == top.end() || !config->second.is_array()) return std::nullopt;
    const Json& rows = config->second;
    if (rows.size() > static_cast<size_t>(TrFilterData::MAX_CONFIG_SIZE)) {
        throw std::invalid_argument("config holds " + std::to_string(rows.size()) + " rows, more than " +
                                    std::to_string(TrFilterData::MAX_CONFIG_SIZE));
    }

    TrFilterConfigUpdate update;
    update.decisions = previous;
    for (const Json& row : rows) readRow(update, row, keys);
    mergeStarValues(update.conditions);
    // Counts all rows of the config, including those readRow skipped.
    update.configSize = static_cast<int32_t>(rows.size());
    return update;
}

Json TrFilterConfigReader::parseJsonPrimitive(const Json& primitive) {
    // Null becomes the text "null", so a null condition cell later counts as the single value
    // "null" instead of naming nothing. Numbers that are not 32-bit integers become doubles, as
    // 3000000000 does.
    if (primitive.is_null()) return "null";
    if (primitive.is_number() && !TrFilterJson::isInt32(primitive)) return primitive.get<double>();
    if (TrFilterJson::isInt32(primitive)) return TrFilterJson::toInt32(primitive);
    return primitive;
}

Json TrFilterConfigReader::parseJsonValue(const Json& element) {
    if (element.is_array()) {
        Json list = Json::array();
        for (const Json& e : element) list.push_back(parseJsonValue(e));
        return list;
    }
    if (element.is_object()) {
        Json map = Json::object();
        for (const auto& [key, value] : element.items()) map[key] = parseJsonValue(value);
        return map;
    }
    return parseJsonPrimitive(element);
}

TrFilterConfigReader::Top TrFilterConfigReader::toMap(const Json& object) {
    Top map;
    if (!object.is_object()) return map;
    for (const auto& [key, value] : object.items()) map[key] = parseJsonValue(value);
    return map;
}

}  // namespace VornCore
