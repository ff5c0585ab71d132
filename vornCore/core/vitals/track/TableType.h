#pragma once

#include <array>
#include <string>

namespace VornCore {

// Selects one of the two event tables of the tracking database: `TRACKING_DATA` (table
// tracking_data, the normal events) and `TR_FILTER` (table filtered_tracking, the sampled-out
// events that are reported).
enum class TableType { TRACKING_DATA, TR_FILTER };

// The type's name, as log lines print it: "TRACKING_DATA" or "TR_FILTER".
std::string toString(TableType type);

// Both values, in declaration order.
inline constexpr std::array<TableType, 2> kTableTypes{TableType::TRACKING_DATA, TableType::TR_FILTER};

}  // namespace VornCore
