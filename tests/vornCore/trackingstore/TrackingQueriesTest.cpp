/*
 * Checks the statements of the two event tables and the metadata table: their SQL texts, their
 * effect on stored rows, and the row objects they give back. The event tables behave alike but
 * have separate query classes, so eventTables() wraps both in one set of callables and the shared
 * tests loop over them. A select method returns a query object, and one of its execute methods
 * then fetches the rows. Writes go through the manager, while inspect() reads the result over a
 * connection of its own and so sees committed rows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TrackingStoreFixture.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/databaseManager/SqlException.h"
#include "core/vitals/track/TrackingEntity.h"

using namespace VornCore;
using VornTest::TrackingStoreTest;

namespace {

// The statements both event tables share, reached through each table's own query class.
struct EventTable {
    std::string name;
    const EventTableQueries* queries;
    // An absent id leaves the choice of the row id to SQLite.
    std::function<void(std::optional<int64_t>, int64_t, const std::string&)> insert;
    std::function<std::vector<int64_t>(int64_t, int64_t)> fetchIds;
    std::function<std::vector<int64_t>(int64_t)> lastIds;
    std::function<std::optional<int64_t>()> maxId;
    // The text of the result object, which names its own class and so differs between the two
    // tables.
    std::function<std::string()> maxIdText;
    // Takes an exclusive lower bound and a limit: ids above the first argument are deleted, lowest
    // first, up to the count in the second.
    std::function<void(int64_t, int64_t)> deleteAbove;
    // The bound is inclusive here, unlike in deleteAbove.
    std::function<void(int64_t)> deleteUpTo;
};

// Needs no more of a row than id(), so it serves the row classes of both tables.
template <class Rows>
std::vector<int64_t> idsOf(const Rows& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r.id());
    return out;
}

// The callables capture references to query objects obtained from m, so they must not be used once
// m is gone.
std::vector<EventTable> eventTables(DatabaseManager& m) {
    auto& d = m.trackingDataQueries();
    auto& f = m.filteredTrackingQueries();
    return {
        {"tracking_data", &d,
         [&d](std::optional<int64_t> id, int64_t trackId, const std::string& hash) {
             // b and rid are derived from the hash, so a stored row can be checked column by
             // column: "five" gives "bfive" and "rfive".
             d.insertOrUpdateTrackingData(id, trackId, hash, "b" + hash, "r" + hash);
         },
         [&d](int64_t id, int64_t value) { return idsOf(d.fetchTrackingData(id, value).executeAsList()); },
         [&d](int64_t value) { return idsOf(d.getLastXTrackingEntries(value).executeAsList()); },
         [&d] { return d.getMaxIdForTrackingData().executeAsOne().maxId(); },
         [&d] { return d.getMaxIdForTrackingData().executeAsOne().toString(); },
         [&d](int64_t id, int64_t value) { d.deleteTrackingDataFromIdWithLimit(id, value); },
         [&d](int64_t id) { d.deleteTrackingDataUpToId(id); }},
        {"filtered_tracking", &f,
         [&f](std::optional<int64_t> id, int64_t trackId, const std::string& hash) {
             f.insertOrUpdateFilteredTrackingData(id, trackId, hash, "b" + hash, "r" + hash);
         },
         [&f](int64_t id, int64_t value) {
             return idsOf(f.fetchFilteredTrackingBatch(id, value).executeAsList());
         },
         [&f](int64_t value) { return idsOf(f.getLastXFilteredTrackingEntries(value).executeAsList()); },
         [&f] { return f.getMaxIdForFilteredTracking().executeAsOne().maxId(); },
         [&f] { return f.getMaxIdForFilteredTracking().executeAsOne().toString(); },
         [&f](int64_t id, int64_t value) { f.deleteFilteredTrackingDataFromIdWithLimit(id, value); },
         [&f](int64_t id) { f.deleteFilteredTrackingDataUpToId(id); }},
    };
}

}  // namespace

// Line breaks and indents are part of the comparison, so even a change of layout in a statement
// fails here.
TEST_F(TrackingStoreTest, StatementTextsAreExact) {
    auto m = initializeProvider();
    for (const std::string t : {"tracking_data", "filtered_tracking"}) {
        const auto& s = t == "tracking_data" ? m->trackingDataQueries().statements()
                                             : m->filteredTrackingQueries().statements();
        SCOPED_TRACE(t);
        const std::string cols = t + ".id, " + t + ".trackId, " + t + ".dataHash, " + t + ".b, " + t + ".rid";
        EXPECT_EQ(s.insert,
                  "INSERT OR IGNORE INTO " + t + " (id, trackId, dataHash, b, rid)\nVALUES (?, ?, ?, ?, ?)");
        EXPECT_EQ(s.fetchAbove, "SELECT " + cols + " FROM " + t + "\nWHERE id > ?\nORDER BY id ASC\nLIMIT ?");
        EXPECT_EQ(s.lastX, "SELECT " + cols + " FROM " + t + "\nORDER BY id DESC\nLIMIT ?");
        EXPECT_EQ(s.maxId, "SELECT MAX(id) AS maxId FROM " + t);
        // The limit sits in an inner select because a plain DELETE accepts LIMIT only in SQLite
        // builds with an extra compile option. The order makes the limit pick the lowest ids.
        EXPECT_EQ(s.deleteAbove, "DELETE FROM " + t + "\nWHERE id IN (\n    SELECT id FROM " + t +
                                     "\n    WHERE id > ?\n    ORDER BY id ASC\n    LIMIT ?\n)");
    }
    // One text written out in full, as a check on the ones put together from pieces above.
    EXPECT_EQ(m->trackingDataQueries().statements().fetchAbove,
              "SELECT tracking_data.id, tracking_data.trackId, tracking_data.dataHash, tracking_data.b, "
              "tracking_data.rid FROM tracking_data\nWHERE id > ?\nORDER BY id ASC\nLIMIT ?");
    EXPECT_EQ(m->trackingDataQueries().getRowCount().sql(), "SELECT COUNT(*) FROM tracking_data");

    const auto& meta = m->trackingMetadataQueries().statements();
    EXPECT_EQ(meta.insertOrReplace,
              "INSERT OR REPLACE INTO tracking_meta (id, lastSync, localLastSync, origin, trackingIndex, "
              "trFilterExclIndex, lastSyncedTrackingIndex, lastSyncedFilteredTrackingIndex)\nVALUES (?, ?, "
              "?, ?, ?, ?, "
              "?, ?)");
    EXPECT_EQ(
        meta.select,
        "SELECT tracking_meta.id, tracking_meta.lastSync, tracking_meta.localLastSync, tracking_meta.origin, "
        "tracking_meta.trackingIndex, tracking_meta.trFilterExclIndex, "
        "tracking_meta.lastSyncedTrackingIndex, "
        "tracking_meta.lastSyncedFilteredTrackingIndex FROM tracking_meta\nWHERE id = ?");
    EXPECT_EQ(meta.lastSyncedTrackingIndex,
              "SELECT lastSyncedTrackingIndex FROM tracking_meta\nWHERE id = ?");
    EXPECT_EQ(meta.lastSyncedFilteredTrackingIndex,
              "SELECT lastSyncedFilteredTrackingIndex FROM tracking_meta\nWHERE id = ?");
    // The new value is bound first and the row's id second, the same order in which the update
    // methods take their arguments.
    EXPECT_EQ(meta.updateLastSyncedTrackingIndex,
              "UPDATE tracking_meta\nSET lastSyncedTrackingIndex = ?\nWHERE id = ?");
    EXPECT_EQ(meta.updateLastSyncedFilteredTrackingIndex,
              "UPDATE tracking_meta\nSET lastSyncedFilteredTrackingIndex = ?\nWHERE id = ?");
}

// The text holds the unit and the statement name but not the arguments. The queries are made here
// without being executed.
TEST_F(TrackingStoreTest, QueryObjectsNameTheirUnitAndStatement) {
    auto m = initializeProvider();
    EXPECT_EQ(m->trackingDataQueries().fetchTrackingData(-1, 1).toString(),
              "TrackingDataEntity.sq:fetchTrackingData");
    EXPECT_EQ(m->trackingDataQueries().getMaxIdForTrackingData().toString(),
              "TrackingDataEntity.sq:getMaxIdForTrackingData");
    EXPECT_EQ(m->filteredTrackingQueries().getLastXFilteredTrackingEntries(1).toString(),
              "FilteredTrackingEntity.sq:getLastXFilteredTrackingEntries");
    EXPECT_EQ(m->trackingMetadataQueries().getLastSyncedFilteredTrackingIndexFromDb(1).toString(),
              "TrackingMetadataEntity.sq:getLastSyncedFilteredTrackingIndexFromDb");
}

// Both the primary key and UNIQUE on dataHash can turn an insert away, and OR IGNORE makes that
// silent: no exception, and the stored row keeps its values.
TEST_F(TrackingStoreTest, InsertIgnoresTakenIdsAndTakenRecords) {
    auto m = initializeProvider();
    for (const auto& table : eventTables(*m)) {
        SCOPED_TRACE(table.name);
        // MAX(id) over an empty table still gives one row, holding NULL, so executeAsOne()
        // succeeds and the absent value is inside the result.
        EXPECT_EQ(table.maxIdText(), table.name == "tracking_data"
                                         ? "GetMaxIdForTrackingData(maxId=null)"
                                         : "GetMaxIdForFilteredTracking(maxId=null)");
        // An absent id takes the next row id: 1 in an empty table.
        table.insert(std::nullopt, 0, "first");
        EXPECT_EQ(inspect()->ints("SELECT id FROM " + table.name), std::vector<int64_t>{1});
        table.insert(5, 5, "five");
        table.insert(9, 9, "five");   // same record under another id: skipped
        table.insert(5, 5, "other");  // same id with another record: skipped
        // Id 9 is still free, because the earlier insert of "five" under 9 left no row.
        table.insert(9, 9, "nine");
        EXPECT_EQ(table.maxId(), 9);
        EXPECT_EQ(inspect()->rows("SELECT id, trackId, dataHash, b, rid FROM " + table.name + " ORDER BY id"),
                  (std::vector<VornTest::SqliteFileReader::Row>{{"1", "0", "first", "bfirst", "rfirst"},
                                                                {"5", "5", "five", "bfive", "rfive"},
                                                                {"9", "9", "nine", "bnine", "rnine"}}));
    }
}

TEST_F(TrackingStoreTest, SelectAndDeleteEdges) {
    auto m = initializeProvider();
    // Makes the file and its tables, which the DELETE through inspect() at the start of the first
    // round needs.
    m->trackingDataQueries().getRowCount().executeAsOne();
    struct Case {
        const char* name;
        std::function<void(const EventTable&)> act;
        std::vector<int64_t> remaining;
    };
    // Each case starts from ids 1 to 5. Deleting 2 above 2 takes 3 and 4, the lowest ids over the
    // bound, so 5 stays. A limit of -1 takes 3, 4 and 5, as SQLite reads a negative LIMIT as none.
    // Deleting up to 3 includes 3 itself.
    const std::vector<Case> cases = {
        {"delete 2 above 2", [](const EventTable& t) { t.deleteAbove(2, 2); }, {1, 2, 5}},
        {"delete 0 deletes nothing", [](const EventTable& t) { t.deleteAbove(2, 0); }, {1, 2, 3, 4, 5}},
        {"a negative limit is no limit", [](const EventTable& t) { t.deleteAbove(2, -1); }, {1, 2}},
        {"delete up to 3", [](const EventTable& t) { t.deleteUpTo(3); }, {4, 5}},
        {"delete up to below every id", [](const EventTable& t) { t.deleteUpTo(0); }, {1, 2, 3, 4, 5}},
    };
    for (const auto& table : eventTables(*m)) {
        for (const auto& c : cases) {
            SCOPED_TRACE(table.name + ": " + c.name);
            // The cases share the file, and a leftover row would make INSERT OR IGNORE skip the
            // new one with its id.
            inspect()->exec("DELETE FROM " + table.name);
            for (int64_t id = 1; id <= 5; ++id) table.insert(id, id, "h" + std::to_string(id));
            // The last entries come highest id first, while a fetch goes upward from an exclusive
            // bound: above 2 with limit 2 gives 3 and 4. A bound of -1 would let id 0 in as well.
            EXPECT_EQ(table.lastIds(3), (std::vector<int64_t>{5, 4, 3}));
            EXPECT_EQ(table.fetchIds(-1, 500), (std::vector<int64_t>{1, 2, 3, 4, 5}));
            EXPECT_EQ(table.fetchIds(2, 2), (std::vector<int64_t>{3, 4}));
            c.act(table);
            EXPECT_EQ(inspect()->ints("SELECT id FROM " + table.name + " ORDER BY id"), c.remaining);
        }
    }
}

TEST_F(TrackingStoreTest, FetchReadsAtMostItsLimitInAscendingOrder) {
    auto m = initializeProvider();
    auto& d = m->trackingDataQueries();
    // One transaction commits the 600 inserts together in place of 600 separate commits.
    m->database().transaction([&] {
        // Ids go in from 600 down, so the ascending result cannot come from the order of
        // insertion.
        for (int64_t id = 600; id > 0; --id)
            d.insertOrUpdateTrackingData(id, id % 10000, "h" + std::to_string(id), "b", "r");
    });
    auto rows = d.fetchTrackingData(-1, 500).executeAsList();
    // front() and back() need a non-empty list, so a wrong size has to stop the test here.
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows.front().id(), 1);
    EXPECT_EQ(rows.back().id(), 500);
    // The ids above 590 are 591 to 600, so 10 rows come back although the limit is 500.
    EXPECT_EQ(d.fetchTrackingData(590, 500).executeAsList().size(), 10u);
    EXPECT_EQ(d.getRowCount().executeAsOne(), 600);
}

// The selects used here can take a function that builds the result from the columns in place of
// the row class. The values of a row all differ, so two swapped columns would show.
TEST_F(TrackingStoreTest, RowBuildersReceiveTheColumnsInOrder) {
    auto m = initializeProvider();
    m->trackingDataQueries().insertOrUpdateTrackingData(3, 4, "hash", "build", "rid");
    m->filteredTrackingQueries().insertOrUpdateFilteredTrackingData(8, 9, "fh", "fb", "fr");
    auto text = [](int64_t id, int64_t trackId, const std::string& h, const std::string& b,
                   const std::string& r) {
        return std::to_string(id) + "|" + std::to_string(trackId) + "|" + h + "|" + b + "|" + r;
    };
    EXPECT_EQ(m->trackingDataQueries().getLastXTrackingEntries<std::string>(5, text).executeAsList(),
              std::vector<std::string>{"3|4|hash|build|rid"});
    EXPECT_EQ(
        m->filteredTrackingQueries().fetchFilteredTrackingBatch<std::string>(-1, 5, text).executeAsList(),
        std::vector<std::string>{"8|9|fh|fb|fr"});
    // The builder receives an optional because the table may be empty. The highest id here is 3,
    // so the result is 3 * 10 = 30; an absent value would give -70.
    EXPECT_EQ(
        m->trackingDataQueries()
            .getMaxIdForTrackingData<int64_t>([](std::optional<int64_t> v) { return v.value_or(-7) * 10; })
            .executeAsOne(),
        30);
    EXPECT_EQ(m->trackingDataQueries().fetchTrackingData(-1, 5).executeAsList().front(),
              Tracking_data(3, 4, "hash", "build", "rid"));
}

TEST_F(TrackingStoreTest, MetadataRowIsCreatedReplacedAndUpdated) {
    auto m = initializeProvider();
    auto& meta = m->trackingMetadataQueries();
    // Opening the file creates no metadata row, so these three selects find nothing and give an
    // absent value, not a default.
    EXPECT_FALSE(meta.getTrackingMetadata(1).executeAsOneOrNull());
    EXPECT_FALSE(meta.getLastSyncedTrackingIndexFromDb(1).executeAsOneOrNull());
    EXPECT_FALSE(meta.getLastSyncedFilteredTrackingIndexFromDb(1).executeAsOneOrNull());
    // An UPDATE without a matching row changes nothing and raises no error, so the row has to be
    // inserted before an index can be stored.
    meta.updateLastSyncedTrackingIndexToDb(7, 1);
    EXPECT_EQ(inspect()->integer("SELECT COUNT(*) FROM tracking_meta"), 0);

    // The second call replaces the whole row and merges nothing from the first, so a caller has to
    // pass every column it wants to keep.
    meta.insertOrUpdateTrackingMeta(1, 10, 11, 12, 13, 14, 15, 16);
    meta.insertOrUpdateTrackingMeta(1, 20, 21, 22, 23, 24, 25, 26);
    EXPECT_EQ(meta.getTrackingMetadata(1).executeAsList(),
              std::vector<Tracking_meta>{Tracking_meta(1, 20, 21, 22, 23, 24, 25, 26)});
    meta.updateLastSyncedTrackingIndexToDb(7, 1);
    meta.updateLastSyncedFilteredTrackingIndexToDb(-1, 1);
    EXPECT_EQ(meta.getLastSyncedTrackingIndexFromDb(1).executeAsOne(), 7);
    EXPECT_EQ(meta.getLastSyncedFilteredTrackingIndexFromDb(1).executeAsOne(), -1);
    EXPECT_FALSE(meta.getTrackingMetadata(2).executeAsOneOrNull());
    // An absent id takes the next row id.
    meta.insertOrUpdateTrackingMeta(std::nullopt, 0, 0, 0, 0, 0, -1, -1);
    // With row 1 in place SQLite takes the highest id plus one, which is 2.
    EXPECT_EQ(inspect()->ints("SELECT id FROM tracking_meta ORDER BY id"), (std::vector<int64_t>{1, 2}));
}

// Without a row executeAsOne() throws, where executeAsOneOrNull() gives an absent value. More than
// one row is an error for the OrNull form too, so a select that may match several rows needs
// executeAsList() or a tight limit.
TEST_F(TrackingStoreTest, ExecuteAsOneNeedsExactlyOneRow) {
    auto m = initializeProvider();
    auto& d = m->trackingDataQueries();
    EXPECT_THROW(m->trackingMetadataQueries().getTrackingMetadata(1).executeAsOne(), SqlException);
    d.insertOrUpdateTrackingData(1, 1, "a", "b", "r");
    d.insertOrUpdateTrackingData(2, 2, "c", "b", "r");
    EXPECT_THROW(d.fetchTrackingData(-1, 5).executeAsOneOrNull(), SqlException);
    // Above id 1 there is just row 2, so the same select now has a single result.
    EXPECT_EQ(d.fetchTrackingData(1, 5).executeAsOne().id(), 2);
}

// Covers the value classes without a database. The first hash below runs through 1 * 31 + 2 = 33,
// 33 * 31 + 97 = 1120 and 1120 * 31 + 3137 = 37857 to 37857 * 31 = 1173567, which still fits 32
// bits without wrapping.
TEST(TrackingRowRecords, EqualityHashCopyAndText) {
    const TrackingEntity e(1, 2, "R:k:^", "b", "rid");
    EXPECT_EQ(e, TrackingEntity(1, 2, "R:k:^", "b", "rid"));
    EXPECT_NE(e, TrackingEntity(1, 2, "R:k:^", "b", "other"));
    // An absent argument keeps the field, and arguments left off count as absent, so trackId alone
    // changes, from 2 to 9.
    EXPECT_EQ(e.doCopy(std::nullopt, 9), TrackingEntity(1, 9, "R:k:^", "b", "rid"));
    EXPECT_EQ(e.toString(), "TrackingEntity(id=1, trackId=2, dataHash=R:k:^, b=b, rid=rid)");
    EXPECT_EQ(Tracking_data(0, 0, "", "", "").toString(),
              "Tracking_data(id=0, trackId=0, dataHash=, b=, rid=)");
    EXPECT_EQ(Filtered_tracking(5, 5, "x", "y", "z").toString(),
              "Filtered_tracking(id=5, trackId=5, dataHash=x, b=y, rid=z)");
    EXPECT_EQ(GetMaxIdForTrackingData(9).toString(), "GetMaxIdForTrackingData(maxId=9)");
    EXPECT_EQ(GetMaxIdForFilteredTracking(std::nullopt).toString(),
              "GetMaxIdForFilteredTracking(maxId=null)");
    EXPECT_EQ(
        Tracking_meta(1, 2, 3, 4, 5, 6, -1, -1).toString(),
        "Tracking_meta(id=1, lastSync=2, localLastSync=3, origin=4, trackingIndex=5, trFilterExclIndex=6, "
        "lastSyncedTrackingIndex=-1, lastSyncedFilteredTrackingIndex=-1)");
    // The arguments go by position: the fourth is origin, so 4 becomes 40 and the other fields
    // stay.
    EXPECT_EQ(Tracking_meta(1, 2, 3, 4, 5, 6, 7, 8).doCopy(std::nullopt, std::nullopt, std::nullopt, 40),
              Tracking_meta(1, 2, 3, 40, 5, 6, 7, 8));

    // Hashes by the Java rules: h = hash(id), then h = 31 * h + hash(field), wrapping.
    // "a" hashes to 97, "bc" to 98 * 31 + 99 = 3137, "" to 0; a long to its halves' xor.
    EXPECT_EQ(TrackingEntity(1, 2, "a", "bc", "").hash(), (((1 * 31 + 2) * 31 + 97) * 31 + 3137) * 31 + 0);
    EXPECT_EQ(TrackingEntity(-1, 0, "", "", "").hash(), 0);  // -1 is all ones: its halves cancel
    // An absent value hashes to 0, the same result that an id of 0 gives.
    EXPECT_EQ(GetMaxIdForTrackingData(std::nullopt).hash(), 0);
    // The upper half of this number is 1 and the lower half 0, so the xor is 1. Taking the low 32
    // bits alone would give 0.
    EXPECT_EQ(GetMaxIdForTrackingData(int64_t{1} << 32).hash(), 1);
}
