/*
 * Serves any event table with the five shared columns: the SQL is built once from the table name
 * at construction, and later calls only bind values. Each write runs its statement and then
 * notifies the listeners of that table, so queries watching it can refresh.
 */
#include "core/vitals/databaseManager/EventTableQueries.h"

namespace VornCore {
namespace {

// A table name cannot be a bound parameter, so it is joined into the text and must be a valid SQL
// identifier. The column order here fixes the indexes by which result rows are read.
EventTableQueries::Statements statementsFor(const std::string& t) {
    const std::string columns = t + ".id, " + t + ".trackId, " + t + ".dataHash, " + t + ".b, " + t + ".rid";
    EventTableQueries::Statements s;
    s.insert = "INSERT OR IGNORE INTO " + t + " (id, trackId, dataHash, b, rid)\nVALUES (?, ?, ?, ?, ?)";
    s.fetchAbove = "SELECT " + columns + " FROM " + t + "\nWHERE id > ?\nORDER BY id ASC\nLIMIT ?";
    s.lastX = "SELECT " + columns + " FROM " + t + "\nORDER BY id DESC\nLIMIT ?";
    // On an empty table MAX(id) gives one row holding NULL, not zero rows.
    s.maxId = "SELECT MAX(id) AS maxId FROM " + t;
    // The subquery carries the order and limit, because plain SQLite builds accept no LIMIT on
    // DELETE. With ids 3, 5, 8 and 9, binding 4 and 2 deletes 5 and 8.
    s.deleteAbove = "DELETE FROM " + t + "\nWHERE id IN (\n    SELECT id FROM " + t +
                    "\n    WHERE id > ?\n    ORDER BY id ASC\n    LIMIT ?\n)";
    s.deleteUpTo = "DELETE FROM " + t + "\nWHERE id <= ?";
    s.rowCount = "SELECT COUNT(*) FROM " + t;
    return s;
}

}  // namespace

EventTableQueries::EventTableQueries(std::shared_ptr<SqlDriver> driver, std::string unitName,
                                     std::string tableName)
    : TransacterImpl(std::move(driver)),
      unitName_(std::move(unitName)),
      tableName_(std::move(tableName)),
      statements_(statementsFor(tableName_)) {}

// Binding indexes start at 0, so first fills the first placeholder.
SqlDriver::Binder EventTableQueries::bindTwo(int64_t first, int64_t second) {
    return [first, second](SqlPreparedStatement& s) {
        s.bindLong(0, first);
        s.bindLong(1, second);
    };
}

void EventTableQueries::insertRow(std::optional<int64_t> id, int64_t trackId, std::string_view dataHash,
                                  std::string_view b, std::string_view rid) {
    // The binder captures one pointer, so that it fits in the function object without a heap
    // allocation per row.
    const struct {
        std::optional<int64_t> id;
        int64_t trackId;
        std::string_view dataHash, b, rid;
    } row{id, trackId, dataHash, b, rid};
    // The binder points at the local row, and the row's views point at the caller's text, so the
    // binder must not be kept after this call.
    driver()->execute(statements_.insert, [r = &row](SqlPreparedStatement& s) {
        s.bindLong(0, r->id);
        s.bindLong(1, r->trackId);
        s.bindString(2, r->dataHash);
        s.bindString(3, r->b);
        s.bindString(4, r->rid);
    });
    // Sent even when the insert was ignored as a duplicate.
    driver()->notifyListeners(tableName_);
}

void EventTableQueries::deleteAbove(int64_t id, int64_t value) {
    driver()->execute(statements_.deleteAbove, bindTwo(id, value));
    driver()->notifyListeners(tableName_);
}

void EventTableQueries::deleteUpTo(int64_t id) {
    driver()->execute(statements_.deleteUpTo, [id](SqlPreparedStatement& s) { s.bindLong(0, id); });
    driver()->notifyListeners(tableName_);
}

Query<int64_t> EventTableQueries::rowCount(const char* name) const {
    // COUNT(*) yields one non-null number even for an empty table, so value() has something to
    // unwrap. The statement has no placeholders, hence the null binder.
    return Query<int64_t>(driver(), tableName_, identifier(name), statements_.rowCount, nullptr,
                          [](const SqlCursor& c) { return c.getLong(0).value(); });
}

}  // namespace VornCore
