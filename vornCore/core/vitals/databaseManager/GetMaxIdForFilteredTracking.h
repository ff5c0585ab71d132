#pragma once

#include "core/vitals/databaseManager/MaxIdRecord.h"

namespace VornCore {

// The result of the MAX(id) select of table filtered_tracking.
using GetMaxIdForFilteredTracking = MaxIdRecord<"GetMaxIdForFilteredTracking">;

}  // namespace VornCore
