#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/vitals/databaseManager/Query.h"
#include "core/vitals/databaseManager/TransacterImpl.h"

namespace VornCore {

// Row builder of a whole-row select of an event table: receives id, trackId, dataHash, b and rid.
template <class T>
using EventRowMapper = std::function<T(int64_t id, int64_t trackId, const std::string& dataHash,
                                       const std::string& b, const std::string& rid)>;
// Row builder of a table's MAX(id) select: receives maxId, absent for an empty table.
template <class T>
using MaxIdMapper = std::function<T(std::optional<int64_t> maxId)>;

// The statements that the two event tables (tracking_data, filtered_tracking) share, on the
// table named at construction. The query classes of the two tables give them their names.
class EventTableQueries : public TransacterImpl {
  public:
    // The exact statement texts on this table, each run as written with positional parameters.
    struct Statements {
        std::string insert;       // id, trackId, dataHash, b, rid
        std::string fetchAbove;   // id, value: rows with a greater id, ascending, at most value
        std::string lastX;        // value: the rows with the highest ids, highest first
        std::string maxId;        // none
        std::string deleteAbove;  // id, value: the first value rows above id, ascending
        std::string deleteUpTo;   // id: every row at or below id
        std::string rowCount;     // none
    };

    const Statements& statements() const noexcept { return statements_; }
    const std::string& tableName() const noexcept { return tableName_; }

  protected:
    EventTableQueries(std::shared_ptr<SqlDriver> driver, std::string unitName, std::string tableName);

    void insertRow(std::optional<int64_t> id, int64_t trackId, std::string_view dataHash, std::string_view b,
                   std::string_view rid);
    void deleteAbove(int64_t id, int64_t value);
    void deleteUpTo(int64_t id);

    template <class T>
    Query<T> rows(const char* name, const std::string& sql, SqlDriver::Binder binder,
                  EventRowMapper<T> mapper) const {
        return Query<T>(driver(), tableName_, identifier(name), sql, std::move(binder),
                        [mapper = std::move(mapper)](const SqlCursor& c) {
                            return mapper(c.getLong(0).value(), c.getLong(1).value(), c.getString(2).value(),
                                          c.getString(3).value(), c.getString(4).value());
                        });
    }

    template <class T>
    Query<T> fetchAbove(const char* name, int64_t id, int64_t value, EventRowMapper<T> mapper) const {
        return rows<T>(name, statements_.fetchAbove, bindTwo(id, value), std::move(mapper));
    }

    template <class T>
    Query<T> lastX(const char* name, int64_t value, EventRowMapper<T> mapper) const {
        return rows<T>(
            name, statements_.lastX, [value](SqlPreparedStatement& s) { s.bindLong(0, value); },
            std::move(mapper));
    }

    template <class T>
    Query<T> maxId(const char* name, MaxIdMapper<T> mapper) const {
        return Query<T>(driver(), tableName_, identifier(name), statements_.maxId, nullptr,
                        [mapper = std::move(mapper)](const SqlCursor& c) { return mapper(c.getLong(0)); });
    }

    Query<int64_t> rowCount(const char* name) const;

    // Builds the row record itself, for the forms without a row builder.
    template <class Row>
    static Row makeRow(int64_t id, int64_t trackId, const std::string& dataHash, const std::string& b,
                       const std::string& rid) {
        return Row(id, trackId, dataHash, b, rid);
    }

    std::string identifier(const char* name) const { return unitName_ + ":" + name; }
    static SqlDriver::Binder bindTwo(int64_t first, int64_t second);

  private:
    std::string unitName_;
    std::string tableName_;
    Statements statements_;
};

}  // namespace VornCore
