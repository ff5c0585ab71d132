/*
 * Names a table type; every value but TRACKING_DATA reads as "TR_FILTER".
 */
#include "core/vitals/track/TableType.h"

namespace VornCore {

std::string toString(TableType type) {
    return type == TableType::TRACKING_DATA ? "TRACKING_DATA" : "TR_FILTER";
}

}  // namespace VornCore
