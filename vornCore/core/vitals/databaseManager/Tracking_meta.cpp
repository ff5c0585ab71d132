/*
 * Builds, hashes, copies and prints one row of sync counters held as eight 64-bit integers. An
 * object is filled once by the constructor, and doCopy passes through that same constructor to
 * return a changed row, leaving the source as it was. The hash and the text form walk the fields
 * in constructor order, so that order is the one to keep when a field is added.
 */
#include "core/vitals/databaseManager/Tracking_meta.h"

#include "core/utils/JavaHash.h"

namespace VornCore {

Tracking_meta::Tracking_meta(int64_t id, int64_t lastSync, int64_t localLastSync, int64_t origin,
                             int64_t trackingIndex, int64_t trFilterExclIndex,
                             int64_t lastSyncedTrackingIndex, int64_t lastSyncedFilteredTrackingIndex)
    : id_(id),
      lastSync_(lastSync),
      localLastSync_(localLastSync),
      origin_(origin),
      trackingIndex_(trackingIndex),
      trFilterExclIndex_(trFilterExclIndex),
      lastSyncedTrackingIndex_(lastSyncedTrackingIndex),
      lastSyncedFilteredTrackingIndex_(lastSyncedFilteredTrackingIndex) {}

int32_t Tracking_meta::hash() const noexcept {
    // The sum is kept unsigned because it is meant to wrap: overflow of a signed int32_t would be
    // undefined behaviour. Only the final cast makes it signed.
    uint32_t h = static_cast<uint32_t>(javaLongHash(id_));
    for (int64_t v : {lastSync_, localLastSync_, origin_, trackingIndex_, trFilterExclIndex_,
                      lastSyncedTrackingIndex_, lastSyncedFilteredTrackingIndex_}) {
        // Multiplying before adding makes position count: two field hashes of 1 and 2 give 31 * 1
        // + 2 = 33, the swapped pair 31 * 2 + 1 = 63.
        h = 31u * h + static_cast<uint32_t>(javaLongHash(v));
    }
    return static_cast<int32_t>(h);
}

Tracking_meta Tracking_meta::doCopy(std::optional<int64_t> id, std::optional<int64_t> lastSync,
                                    std::optional<int64_t> localLastSync, std::optional<int64_t> origin,
                                    std::optional<int64_t> trackingIndex,
                                    std::optional<int64_t> trFilterExclIndex,
                                    std::optional<int64_t> lastSyncedTrackingIndex,
                                    std::optional<int64_t> lastSyncedFilteredTrackingIndex) const {
    // Only an absent argument keeps the current field; a passed 0 or -1 is a real value and
    // replaces it.
    return Tracking_meta(id.value_or(id_), lastSync.value_or(lastSync_),
                         localLastSync.value_or(localLastSync_), origin.value_or(origin_),
                         trackingIndex.value_or(trackingIndex_),
                         trFilterExclIndex.value_or(trFilterExclIndex_),
                         lastSyncedTrackingIndex.value_or(lastSyncedTrackingIndex_),
                         lastSyncedFilteredTrackingIndex.value_or(lastSyncedFilteredTrackingIndex_));
}

std::string Tracking_meta::toString() const {
    return "Tracking_meta(id=" + std::to_string(id_) + ", lastSync=" + std::to_string(lastSync_) +
           ", localLastSync=" + std::to_string(localLastSync_) + ", origin=" + std::to_string(origin_) +
           ", trackingIndex=" + std::to_string(trackingIndex_) +
           ", trFilterExclIndex=" + std::to_string(trFilterExclIndex_) +
           ", lastSyncedTrackingIndex=" + std::to_string(lastSyncedTrackingIndex_) +
           ", lastSyncedFilteredTrackingIndex=" + std::to_string(lastSyncedFilteredTrackingIndex_) + ")";
}

}  // namespace VornCore
