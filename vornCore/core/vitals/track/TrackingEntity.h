#pragma once

#include "core/vitals/databaseManager/EventRowRecord.h"

namespace VornCore {

// One stored row of either event table as the repository hands it to its read callbacks: id,
// trackId, dataHash (the compressed tracking record), b and rid. An immutable value with
// field-wise equality, the Java-rule hash, copy and the text form
// "TrackingEntity(id=0, trackId=0, dataHash=..., b=..., rid=...)".
using TrackingEntity = EventRowRecord<"TrackingEntity">;

}  // namespace VornCore
