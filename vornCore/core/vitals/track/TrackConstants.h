#pragma once

#include <cstdint>
#include <string>

namespace VornCore {

// The constants of event tracking: record separators, limits and intervals. Class-level and
// read-only, apart from TRACK_SYNC_INTERVAL, which load() may set (to the value it already has).
class TrackConstants {
  public:
    // Field separator and terminator of the compressed tracking record.
    static constexpr const char* trackFieldSeparator = ":";
    static constexpr const char* trackingSeparator = "^";

    // Kept for the host interface; tracking reads none of them.
    static constexpr const char* localStorageKey = "vorn_tracking_file";
    static constexpr const char* TrackUserExpFetch = "userExp_fetch";
    static constexpr const char* TrackExperiment = "experiment";
    static constexpr const char* TrackDebug = "debug";
    static constexpr const char* TRACKING_DB_NAME = "vorn_database.db";
    static constexpr int32_t MAX_TRACKING_IN_DB = 1000000;

    // Most rows of one table in one upload batch; most pending entries in the last-events text.
    static constexpr int32_t MAX_TRACKING_ONE_SHOT = 500;
    // Upper bound of the engine's random origin number (drawn from 1 to this value).
    static constexpr int32_t TRACK_ORIGIN_MAX = 100000;
    // Retry count of the identity-mapping request.
    static constexpr int32_t MAX_RETRIES_FOR_PIPELINE_TRACKING = 3;
    // Modulus of the event numbers and of the stored rows' track ids.
    static constexpr int32_t TRACK_MOD_VAL = 10000;
    // Seconds: a save this soon after the previous one is skipped unless forced.
    static constexpr int32_t TRACK_SAVE_INTERVAL = 15;

    // Seconds of the sync spacing (20). Read at each use.
    static int32_t TRACK_SYNC_INTERVAL() noexcept;

    // Sets TRACK_SYNC_INTERVAL to 20 when `env` is the staging or the production environment
    // name; any other value leaves it.
    static void load(const std::string& env) noexcept;
};

}  // namespace VornCore
