#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/vitals/databaseManager/SqlDriver.h"
#include "core/vitals/databaseManager/SqlException.h"

namespace VornCore {

// A named select of the query layer: nothing runs until it is executed, as a list, as exactly
// one row, or as one row or absent. Each execution binds the parameters again and maps every
// result row with the query's row builder. Its text form is "<unit>:<statement name>", for
// example "TrackingDataEntity.sq:fetchTrackingData".
template <class RowType>
class Query {
  public:
    using Mapper = std::function<RowType(const SqlCursor&)>;

    Query(std::shared_ptr<SqlDriver> driver, std::string tableName, std::string identifier,
          const std::string& sql, SqlDriver::Binder binder, Mapper mapper)
        : driver_(std::move(driver)),
          tableName_(std::move(tableName)),
          identifier_(std::move(identifier)),
          sql_(sql),
          binder_(std::move(binder)),
          mapper_(std::move(mapper)) {}

    std::vector<RowType> executeAsList() const {
        std::vector<RowType> rows;
        driver_->executeQuery(sql_, binder_, [&](const SqlCursor& c) { rows.push_back(mapper_(c)); });
        return rows;
    }

    // Fails unless the select yields exactly one row.
    RowType executeAsOne() const {
        auto row = executeAsOneOrNull();
        if (!row) throw SqlException(1, 1, "ResultSet returned null for " + identifier_);
        return std::move(*row);
    }

    // Absent for no row; fails for more than one.
    std::optional<RowType> executeAsOneOrNull() const {
        std::optional<RowType> result;
        bool many = false;
        driver_->executeQuery(sql_, binder_, [&](const SqlCursor& c) {
            if (result) {
                many = true;
                return;
            }
            result.emplace(mapper_(c));
        });
        if (many) throw SqlException(1, 1, "ResultSet returned more than 1 row for " + identifier_);
        return result;
    }

    // Listens for writes to the query's table.
    int64_t addListener(SqlDriver::Listener listener) const {
        return driver_->addListener({tableName_}, std::move(listener));
    }
    void removeListener(int64_t handle) const { driver_->removeListener(handle); }

    const std::string& sql() const noexcept { return sql_; }
    const std::string& toString() const noexcept { return identifier_; }

  private:
    std::shared_ptr<SqlDriver> driver_;
    std::string tableName_;
    std::string identifier_;
    std::string sql_;
    SqlDriver::Binder binder_;
    Mapper mapper_;
};

}  // namespace VornCore
