/*
 * Declares a value type for one row of sync state, readable through getters and changed by making
 * a modified copy. Equality, hash, copy and text all cover the same eight fields, so two equal
 * rows also hash and print alike. No setter exists, but whole objects can still be assigned.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VornCore {

// The metadata row of table tracking_meta, all eight columns as 64-bit values. Equality, hash
// (fields in order, each step multiplying by 31), copy and the text form
// "Tracking_meta(id=1, lastSync=..., ..., lastSyncedFilteredTrackingIndex=-1)".
class Tracking_meta {
  public:
    // All parameters share one type, so two arguments in the wrong order compile without a
    // warning; keep to the order of the columns.
    Tracking_meta(int64_t id, int64_t lastSync, int64_t localLastSync, int64_t origin, int64_t trackingIndex,
                  int64_t trFilterExclIndex, int64_t lastSyncedTrackingIndex,
                  int64_t lastSyncedFilteredTrackingIndex);

    int64_t id() const noexcept { return id_; }
    int64_t lastSync() const noexcept { return lastSync_; }
    int64_t localLastSync() const noexcept { return localLastSync_; }
    int64_t origin() const noexcept { return origin_; }
    int64_t trackingIndex() const noexcept { return trackingIndex_; }
    int64_t trFilterExclIndex() const noexcept { return trFilterExclIndex_; }
    int64_t lastSyncedTrackingIndex() const noexcept { return lastSyncedTrackingIndex_; }
    int64_t lastSyncedFilteredTrackingIndex() const noexcept { return lastSyncedFilteredTrackingIndex_; }

    // The defaulted comparison picks up a new field by itself, while hash, doCopy and toString
    // name their fields by hand.
    bool operator==(const Tracking_meta& other) const = default;
    int32_t hash() const noexcept;
    // Arguments are positional: doCopy(std::nullopt, 5) changes lastSync to 5 and keeps the rest.
    Tracking_meta doCopy(std::optional<int64_t> id = std::nullopt,
                         std::optional<int64_t> lastSync = std::nullopt,
                         std::optional<int64_t> localLastSync = std::nullopt,
                         std::optional<int64_t> origin = std::nullopt,
                         std::optional<int64_t> trackingIndex = std::nullopt,
                         std::optional<int64_t> trFilterExclIndex = std::nullopt,
                         std::optional<int64_t> lastSyncedTrackingIndex = std::nullopt,
                         std::optional<int64_t> lastSyncedFilteredTrackingIndex = std::nullopt) const;
    std::string toString() const;

  private:
    int64_t id_;
    int64_t lastSync_;
    int64_t localLastSync_;
    int64_t origin_;
    int64_t trackingIndex_;
    int64_t trFilterExclIndex_;
    int64_t lastSyncedTrackingIndex_;
    int64_t lastSyncedFilteredTrackingIndex_;
};

}  // namespace VornCore
