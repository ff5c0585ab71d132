#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace VornTest {

// A raw SQLite connection of its own to a database file, for tests that look at (or tamper
// with) what the SDK stored, beside the SDK's own connections. Every failure throws
// std::runtime_error with SQLite's message.
class SqliteFileReader {
  public:
    using Row = std::vector<std::optional<std::string>>;

    explicit SqliteFileReader(const std::string& path, int busyTimeoutMs = 5000);
    ~SqliteFileReader();
    SqliteFileReader(const SqliteFileReader&) = delete;
    SqliteFileReader& operator=(const SqliteFileReader&) = delete;

    // Runs SQL text (one or more statements) without results.
    void exec(const std::string& sql);
    // Every row of a select, each column as text (absent for NULL).
    std::vector<Row> rows(const std::string& sql);
    // The first column of every row, as integers.
    std::vector<int64_t> ints(const std::string& sql);
    // The first column of the first row; absent when there is no row or it is NULL.
    std::optional<std::string> text(const std::string& sql);
    std::optional<int64_t> integer(const std::string& sql);

    sqlite3* handle() const noexcept { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace VornTest
