#pragma once

#include <string>

namespace VornTest {

// Tracking database files that the SDK cannot use as they are, for the tests of what it does then.
enum class UnusableDatabase {
    RandomBytes,       // 64 KiB of random bytes
    PagesOverwritten,  // a real database whose pages after the first are random bytes
    ForeignSchema,     // a valid SQLite file holding a table tracking_data (x) of its own
    Truncated,         // a real database cut to 6,000 bytes
    Folder,            // a folder in place of the file
};

// A short name of the case, for test names.
std::string nameOf(UnusableDatabase kind);

// A tracking database made as the SDK makes it (version 1, WAL, the three tables; auto_vacuum
// as given), holding `rows` rows in tracking_data with ids 0 .. rows-1 and row 1 of tracking_meta;
// checkpointed and closed, so that no -wal file is left beside it.
void writeTrackingDatabase(const std::string& path, int rows, bool autoVacuum = true);

// Writes the case at `path` (its folder is made when missing).
void writeUnusableDatabase(const std::string& path, UnusableDatabase kind);

}  // namespace VornTest
