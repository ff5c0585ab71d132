// A tracking database file that the SDK cannot use is put aside under a name that says why and
// when, a fresh one takes its place, the host hears of it once, and tracking goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "DatabaseFixtures.h"
#include "SqliteFileReader.h"
#include "TrackingTest.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"

using VornTest::TrackingTest;
using VornTest::UnusableDatabase;

namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The entries of the databases folder whose names start with `prefix`.
std::vector<fs::path> entriesStartingWith(const std::string& prefix) {
    std::vector<fs::path> found;
    const fs::path folder = fs::path(VornCore::DatabaseDriverFactory::databasePath()).parent_path();
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    }
    return found;
}

struct Case {
    UnusableDatabase kind;
    const char* reason;  // the word in the put-aside name
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << VornTest::nameOf(c.kind);
}

class UnusableDatabaseTest : public TrackingTest, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(UnusableDatabaseTest, IsPutAsideOnceReportedAndEventsTrackedAfterStartAreStoredAndUploaded) {
    const std::string path = VornCore::DatabaseDriverFactory::databasePath();
    VornTest::writeUnusableDatabase(path, GetParam().kind);
    const bool folder = GetParam().kind == UnusableDatabase::Folder;
    const std::string original = folder ? std::string() : contentOf(path);

    makeBridge();
    trackMany(150);
    uploadEverything();

    std::multiset<std::string> expected;
    for (int i = 0; i < 150; ++i)
        expected.insert("rid1:ev:" + std::to_string(i) + "::::::100:1700000000:::^");
    const auto received = receivedRecords();
    EXPECT_EQ(std::multiset<std::string>(received.begin(), received.end()), expected);

    // The old file is kept, whole, beside the new one.
    const auto aside = entriesStartingWith("vorn_tracking.db." + std::string(GetParam().reason) + "-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                 std::regex(R"(vorn_tracking\.db\.[a-z]+-\d{8}T\d{6}Z)")));
    if (folder) {
        EXPECT_EQ(contentOf((aside[0] / "inside.txt").string()), "kept");
    } else if (GetParam().kind == UnusableDatabase::PagesOverwritten) {
        // Found by a statement, after SQLite may have committed to it: the same file, not the same bytes.
        EXPECT_EQ(contentOf(aside[0].string()).size(), original.size());
    } else {
        EXPECT_TRUE(contentOf(aside[0].string()) == original);
    }
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_FALSE(fs::exists(path + "-damaged"));
    VornTest::SqliteFileReader fresh(path);
    EXPECT_EQ(fresh.integer("PRAGMA user_version"), 1);

    const auto reports = bridge->exceptions();
    ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
    EXPECT_EQ(log.matching("Tracking database moved aside to " + aside[0].string()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, UnusableDatabaseTest,
                         ::testing::Values(Case{UnusableDatabase::RandomBytes, "corrupt"},
                                           Case{UnusableDatabase::PagesOverwritten, "corrupt"},
                                           Case{UnusableDatabase::ForeignSchema, "foreign"},
                                           Case{UnusableDatabase::Truncated, "corrupt"},
                                           Case{UnusableDatabase::Folder, "unreadable"}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return VornTest::nameOf(param.param.kind);
                         });
