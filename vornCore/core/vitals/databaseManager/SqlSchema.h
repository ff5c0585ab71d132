#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VornCore {

class SqlDriver;

// The schema of one database file, as the driver applies it when it opens the file: `create`
// builds a new file, `migrate` brings an older version up to `version()`. Both run inside the
// driver's version transaction on the opening connection. `tableDefinitions` are the CREATE TABLE
// texts of the current version, as SQLite keeps them in sqlite_master: a file at the current
// version that lacks one of them holds a schema this code did not make.
class SqlSchema {
  public:
    virtual ~SqlSchema() = default;
    virtual int64_t version() const = 0;
    virtual void create(SqlDriver& driver) const = 0;
    virtual void migrate(SqlDriver& driver, int64_t oldVersion, int64_t newVersion) const = 0;
    virtual std::vector<std::string> tableDefinitions() const = 0;
};

}  // namespace VornCore
