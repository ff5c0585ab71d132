/*
 * Builds SQLite files on disk for tests: a well-formed tracking database, and several that are
 * damaged, foreign or no file at all. Two of the damaged kinds start from writeTrackingDatabase
 * and are then altered with plain file operations, which works because that function leaves its
 * content in the main file. Random content comes from fixed seeds, so repeated runs write the same
 * bytes.
 */
#include "DatabaseFixtures.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "SqliteFileReader.h"
#include "core/vitals/databaseManager/AppDatabaseSchema.h"

namespace VornTest {
namespace {

namespace fs = std::filesystem;

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& ch : bytes) ch = static_cast<char>(random() & 0xff);
    return bytes;
}

}  // namespace

std::string nameOf(UnusableDatabase kind) {
    switch (kind) {
        case UnusableDatabase::RandomBytes:
            return "RandomBytes";
        case UnusableDatabase::PagesOverwritten:
            return "PagesOverwritten";
        case UnusableDatabase::ForeignSchema:
            return "ForeignSchema";
        case UnusableDatabase::Truncated:
            return "Truncated";
        case UnusableDatabase::Folder:
            return "Folder";
    }
    // Reached only by a value outside the enumerators; leaving out a default lets the compiler
    // warn about a new one.
    return "Unknown";
}

void writeTrackingDatabase(const std::string& path, int rows, bool autoVacuum) {
    fs::create_directories(fs::path(path).parent_path());
    SqliteFileReader db(path);
    // SQLite takes auto_vacuum freely only while the database has no tables, so it is set first.
    db.exec(std::string("PRAGMA auto_vacuum = ") + (autoVacuum ? "INCREMENTAL" : "NONE") +
            "; PRAGMA journal_mode = WAL;");
    db.exec(std::string(VornCore::AppDatabaseSchema::CREATE_FILTERED_TRACKING) + ";" +
            VornCore::AppDatabaseSchema::CREATE_TRACKING_DATA + ";" +
            VornCore::AppDatabaseSchema::CREATE_TRACKING_META + "; PRAGMA user_version = 1;");
    // The recursion counts from 0 while i + 1 < rows: 3 gives ids 0, 1, 2. Its first row appears
    // even for rows = 0, which the outer WHERE then drops.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
            std::to_string(rows) +
            ") INSERT INTO tracking_data (id, trackId, dataHash, b, rid) "
            "SELECT i, i % 10000, 'rid1:old:' || i || ':" +
            std::string(120, 'x') + ":::::100:1700000000:::^', '100', 'rid1' FROM n WHERE " +
            std::to_string(rows) + " > 0;");
    // Moves the WAL's content into the main file, so callers can cut or overwrite that file alone.
    db.exec("INSERT INTO tracking_meta (id) VALUES (1); PRAGMA wal_checkpoint(TRUNCATE);");
}

void writeUnusableDatabase(const std::string& path, UnusableDatabase kind) {
    fs::create_directories(fs::path(path).parent_path());
    switch (kind) {
        case UnusableDatabase::RandomBytes: {
            std::ofstream(path, std::ios::binary) << randomBytes(64 * 1024, 1);
            break;
        }
        case UnusableDatabase::PagesOverwritten: {
            writeTrackingDatabase(path, 2000);
            const auto size = fs::file_size(path);
            const size_t page = 4096;
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            // Leaves the first 4096 bytes, with the SQLite header, and overwrites the rest at
            // unchanged file size.
            file.seekp(static_cast<std::streamoff>(page));
            file << randomBytes(static_cast<size_t>(size) - page, 2);
            break;
        }
        case UnusableDatabase::ForeignSchema: {
            SqliteFileReader db(path);
            db.exec("CREATE TABLE tracking_data (x); INSERT INTO tracking_data VALUES (42);");
            break;
        }
        case UnusableDatabase::Truncated: {
            writeTrackingDatabase(path, 2000);
            // Keeps one whole 4096-byte page and 1904 bytes of the second.
            fs::resize_file(path, 6000);
            break;
        }
        case UnusableDatabase::Folder: {
            fs::create_directories(path);
            std::ofstream(path + "/inside.txt") << "kept";
            break;
        }
    }
}

}  // namespace VornTest
