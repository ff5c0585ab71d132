#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/vitals/track/TableType.h"
#include "core/vitals/track/TrackingBatchBound.h"

namespace VornCore {

// One upload batch: what an upload read from one event table and what it sends. Built on the
// database executor by the upload that reads it and then only read, by that upload and by the
// acknowledgement of its own request; two uploads never share one.
struct TrackingBatch {
    TableType tableType = TableType::TRACKING_DATA;
    // The repaired records of the rows that go into the payload, concatenated, not yet sanitized.
    std::string text;
    // rid, b and track id text of the first row read (after the repair), sent as "rid", "b", "tid".
    std::string rid;
    std::string build;
    std::string trackId;
    // The rows read, in ascending id order, for the bounded delete of the acknowledgement.
    TrackingBatchBound bound;
    // For each row read, in the same order: whether its record went into `text`.
    std::vector<bool> sent;

    // How many leading rows an acknowledgement of `savedCount` records covers. The server counts
    // the records it received, so the count runs over the sent rows; a row left out of the payload
    // goes with the acknowledged rows around it, and an acknowledgement of every sent record covers
    // the whole batch. 0 for a count below 1. Never more than the rows read.
    int32_t rowsCovered(int32_t savedCount) const noexcept;
};

}  // namespace VornCore
