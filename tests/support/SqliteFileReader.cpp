/*
 * Opens one SQLite connection, runs SQL on it and hands results back as text or integers. rows
 * does the reading; ints and text are built on it, and integer on text. The connection lives as
 * long as the object, and error texts are copied out before the call that frees them.
 */
#include "SqliteFileReader.h"

#include <sqlite3.h>

#include <stdexcept>

namespace VornTest {

SqliteFileReader::SqliteFileReader(const std::string& path, int busyTimeoutMs) {
    // A missing database file is created, so a wrong path gives an empty database and not an
    // error.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // A failed open usually still leaves a handle, and the destructor does not run when a
        // constructor throws, so it is closed here.
        sqlite3_close(db_);
        throw std::runtime_error("open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs);
}

SqliteFileReader::~SqliteFileReader() {
    // The v2 close puts off the real closing while statements made through handle() are still
    // unfinalized.
    sqlite3_close_v2(db_);
}

void SqliteFileReader::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql);
    }
}

std::vector<SqliteFileReader::Row> SqliteFileReader::rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of the text is compiled; exec is the one for several.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
    std::vector<Row> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
            } else {
                // The text is fetched before its length, so that the length counts UTF-8 bytes;
                // using it keeps embedded zero bytes.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.emplace_back(std::string(t, static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
            }
        }
        out.push_back(std::move(row));
    }
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(message + " in: " + sql);
    return out;
}

std::vector<int64_t> SqliteFileReader::ints(const std::string& sql) {
    std::vector<int64_t> out;
    // NULL becomes 0 here, whereas integer() reports it as absent.
    for (const auto& row : rows(sql)) out.push_back(row.at(0) ? std::stoll(*row.at(0)) : 0);
    return out;
}

std::optional<std::string> SqliteFileReader::text(const std::string& sql) {
    auto all = rows(sql);
    if (all.empty() || all.front().empty()) return std::nullopt;
    return all.front().front();
}

std::optional<int64_t> SqliteFileReader::integer(const std::string& sql) {
    auto t = text(sql);
    if (!t) return std::nullopt;
    return std::stoll(*t);
}

}  // namespace VornTest
