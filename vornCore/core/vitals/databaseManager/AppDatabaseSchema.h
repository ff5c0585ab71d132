/*
 * Holds the table definitions as plain SQL texts next to the version number that goes with them.
 * The two event tables share one column layout, which the event queries rely on when they build
 * the same statements for either table name.
 */
#pragma once

#include "core/vitals/databaseManager/SqlSchema.h"

namespace VornCore {

// Version 1 of the tracking database: the tables filtered_tracking, tracking_data and
// tracking_meta. 1 is the only version, so migrate() has nothing to do.
class AppDatabaseSchema final : public SqlSchema {
  public:
    static constexpr int64_t kVersion = 1;

    // The UNIQUE dataHash makes an INSERT OR IGNORE of an event already in the table a no-op. As
    // an INTEGER PRIMARY KEY, id is the SQLite row id, so inserting NULL makes SQLite choose one.
    static constexpr const char* CREATE_FILTERED_TRACKING =
        "CREATE TABLE filtered_tracking (\n"
        "    id INTEGER PRIMARY KEY,\n"
        "    trackId INTEGER NOT NULL,\n"
        "    dataHash TEXT NOT NULL UNIQUE,\n"
        "    b TEXT NOT NULL,\n"
        "    rid TEXT NOT NULL\n"
        ")";
    static constexpr const char* CREATE_TRACKING_DATA =
        "CREATE TABLE tracking_data (\n"
        "    id INTEGER PRIMARY KEY,\n"
        "    trackId INTEGER NOT NULL,\n"
        "    dataHash TEXT NOT NULL UNIQUE,\n"
        "    b TEXT NOT NULL,\n"
        "    rid TEXT NOT NULL\n"
        ")";
    // The two last-synced indexes default to -1 while the running indexes default to 0, so index 0
    // does not start out as already synced.
    static constexpr const char* CREATE_TRACKING_META =
        "CREATE TABLE tracking_meta (\n"
        "    id INTEGER PRIMARY KEY,\n"
        "    lastSync INTEGER NOT NULL DEFAULT 0,\n"
        "    localLastSync INTEGER NOT NULL DEFAULT 0,\n"
        "    origin INTEGER NOT NULL DEFAULT 0,\n"
        "    trackingIndex INTEGER NOT NULL DEFAULT 0,\n"
        "    trFilterExclIndex INTEGER NOT NULL DEFAULT 0,\n"
        "    lastSyncedTrackingIndex INTEGER NOT NULL DEFAULT -1,\n"
        "    lastSyncedFilteredTrackingIndex INTEGER NOT NULL DEFAULT -1\n"
        ")";

    int64_t version() const override { return kVersion; }
    void create(SqlDriver& driver) const override;
    void migrate(SqlDriver& driver, int64_t oldVersion, int64_t newVersion) const override;
    std::vector<std::string> tableDefinitions() const override;
};

}  // namespace VornCore
