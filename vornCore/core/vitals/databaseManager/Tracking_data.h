#pragma once

#include "core/vitals/databaseManager/EventRowRecord.h"

namespace VornCore {

// A row of table tracking_data (the row record of its whole-row selects).
using Tracking_data = EventRowRecord<"Tracking_data">;

}  // namespace VornCore
