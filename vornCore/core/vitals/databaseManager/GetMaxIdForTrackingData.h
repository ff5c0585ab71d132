#pragma once

#include "core/vitals/databaseManager/MaxIdRecord.h"

namespace VornCore {

// The result of the MAX(id) select of table tracking_data.
using GetMaxIdForTrackingData = MaxIdRecord<"GetMaxIdForTrackingData">;

}  // namespace VornCore
