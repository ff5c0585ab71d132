#pragma once

#include "core/vitals/databaseManager/EventRowRecord.h"

namespace VornCore {

// A row of table filtered_tracking (the row record of its whole-row selects).
using Filtered_tracking = EventRowRecord<"Filtered_tracking">;

}  // namespace VornCore
