/*
 * Maps a count of acknowledged records to a count of leading batch rows.
 */
#include "core/vitals/track/TrackingBatch.h"

#include <algorithm>

namespace VornCore {

int32_t TrackingBatch::rowsCovered(int32_t savedCount) const noexcept {
    if (savedCount < 1) return 0;
    const size_t rows = std::min(sent.size(), bound.rowIds.size());
    int32_t records = 0;
    for (size_t i = 0; i < rows; ++i) {
        // For sent {0, 1, 1}, a count of 1 gives 2.
        if (sent[i] && ++records == savedCount) return static_cast<int32_t>(i + 1);
    }
    return static_cast<int32_t>(rows);
}

}  // namespace VornCore
