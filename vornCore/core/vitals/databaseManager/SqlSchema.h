#pragma once

#include <cstdint>

namespace VornCore {

class SqlDriver;

// The schema of one database file, as the driver applies it when it opens the file: `create`
// builds a new file, `migrate` brings an older version up to `version()`. Both run inside the
// driver's version transaction on the opening connection.
class SqlSchema {
  public:
    virtual ~SqlSchema() = default;
    virtual int64_t version() const = 0;
    virtual void create(SqlDriver& driver) const = 0;
    virtual void migrate(SqlDriver& driver, int64_t oldVersion, int64_t newVersion) const = 0;
};

}  // namespace VornCore
