#pragma once

#include <cstdint>
#include <vector>

#include "core/vitals/track/TableType.h"

namespace VornCore {

// What one upload batch carried: its table, the table's row-id epoch when the batch was read
// (it changes whenever the table empties and its ids restart at 0), and the row ids read, in
// ascending order. The acknowledgement of the batch hands it back to
// TrackingRepository::deleteAcknowledgedTrackingData, which then deletes only rows of this batch
// that are still stored.
struct TrackingBatchBound {
    TableType tableType = TableType::TRACKING_DATA;
    uint64_t epoch = 0;
    std::vector<int64_t> rowIds;

    bool empty() const noexcept { return rowIds.empty(); }
};

}  // namespace VornCore
