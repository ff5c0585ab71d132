/*
 * Checks the platform services: clock, app directories, user defaults, vendor identifier, system
 * log, the cellular setting and the holder that never destroys its object. The services keep state
 * for the whole process, so the clock and vendor identifier overrides are cleared again within
 * their tests. Persistence is shown by going back to the file, either by reloading the defaults or
 * by reading the identifier file directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "SdkTest.h"
#include "appdirs/AppDirectories.h"
#include "clock/Clock.h"
#include "device/Device.h"
#include "foundation/NoDestructor.h"
#include "log/SystemLog.h"
#include "network/NetworkSettings.h"
#include "userdefaults/UserDefaults.h"

using namespace VornPlatform;
namespace fs = std::filesystem;

namespace {
// Adds nothing of its own; the app root and the log capture used below come from the base fixture.
class Services : public VornTest::SdkTest {};

// Returns the whole content, line ends included, and an empty text if the file cannot be opened.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST_F(Services, ClockOverrideAdvanceAndRestore) {
    using namespace std::chrono;
    const auto systemNow = [] {
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
    // The two clock readings are taken one after the other, so they are compared within a second,
    // not for equality.
    EXPECT_NEAR(static_cast<double>(Clock::nowMs()), static_cast<double>(systemNow()), 1000.0);

    Clock::advanceMs(5000);  // no override: the system clock is not moved
    EXPECT_NEAR(static_cast<double>(Clock::nowMs()), static_cast<double>(systemNow()), 1000.0);

    Clock::setOverrideMs(1'000);
    EXPECT_EQ(Clock::nowMs(), 1'000);
    Clock::advanceMs(2'500);
    Clock::advanceMs(-500);
    // 1000 + 2500 - 500: with an override set, advances add up and may be negative.
    EXPECT_EQ(Clock::nowMs(), 3'000);
    Clock::setOverrideMs(std::nullopt);
    EXPECT_NEAR(static_cast<double>(Clock::nowMs()), static_cast<double>(systemNow()), 1000.0);

    Clock::setTimezoneOverride(-12'600);
    EXPECT_EQ(Clock::timezoneOffsetSeconds(), -12'600);
    // Fixes the process time zone at offset 0 before the override is lifted, so the value read
    // from the system is known on whatever machine runs the test. tzset makes the C library take
    // up the new variable.
    setenv("TZ", "UTC0", 1);
    tzset();
    Clock::setTimezoneOverride(std::nullopt);
    EXPECT_EQ(Clock::timezoneOffsetSeconds(), 0);
}

TEST_F(Services, AppDirectoriesLieUnderTheRoot) {
    const std::string root = appRoot();
    EXPECT_EQ(AppDirectories::root(), root);
    // Building this table calls each getter, so the directories must exist by the time the loop
    // checks them.
    const std::vector<std::pair<std::string, std::string>> dirs = {
        {*AppDirectories::documents(), root + "/Documents"},
        {AppDirectories::applicationSupport(), root + "/Library/Application Support"},
        {AppDirectories::bundlePath(), root + "/App.app"},
        {AppDirectories::flutterAssetsPath(), root + "/App.app/Frameworks/App.framework/flutter_assets"},
    };
    for (const auto& [got, want] : dirs) {
        EXPECT_EQ(got, want);
        EXPECT_TRUE(fs::is_directory(want)) << want << " is made on first use";
    }

    AppDirectories::setDocumentsAvailable(false);
    EXPECT_FALSE(AppDirectories::documents().has_value());
    AppDirectories::setDocumentsAvailable(true);

    // The two lower levels do not exist yet, so setRoot has to create the missing parents too.
    const std::string other = VornTest::makeTempDir("vorn-root") + "/nested/root";
    AppDirectories::setRoot(other);
    EXPECT_TRUE(fs::is_directory(other));
    EXPECT_EQ(*AppDirectories::documents(), other + "/Documents");
    // Two levels up from nested/root is the temporary directory itself, so nothing of it is left
    // behind.
    fs::remove_all(fs::path(other).parent_path().parent_path());
}

TEST_F(Services, UserDefaultsPersistEveryChange) {
    auto& defaults = UserDefaults::standard();
    // A key that was never set gives no value, which is not the same as a stored false.
    EXPECT_FALSE(defaults.boolForKey("apple_user_signed_in").has_value());
    defaults.setBool("apple_user_signed_in", true);
    defaults.setString("name", "Ada");
    defaults.setString("gone", "x");
    defaults.removeObject("gone");

    defaults.reload();  // what a new process would read
    EXPECT_EQ(defaults.boolForKey("apple_user_signed_in"), true);
    EXPECT_EQ(defaults.stringForKey("name"), "Ada");
    EXPECT_FALSE(defaults.stringForKey("gone").has_value());
    // A value is read only as the type it was stored as.
    EXPECT_FALSE(defaults.stringForKey("apple_user_signed_in").has_value());
    EXPECT_FALSE(defaults.boolForKey("name").has_value());

    defaults.setBool("apple_user_signed_in", false);
    EXPECT_TRUE(defaults.synchronize());
    defaults.reload();
    // An empty optional does not compare equal to false, so this passes only if the false itself
    // was stored.
    EXPECT_EQ(defaults.boolForKey("apple_user_signed_in"), false);
}

TEST_F(Services, UserDefaultsStartEmptyFromAnUnreadableFile) {
    const std::string path = appRoot() + "/Library/Preferences/user-defaults.json";
    // Opening an output stream does not create directories, so the folder has to be there first.
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the broken text is in the file
    // before the reload.
    std::ofstream(path) << "{not json";
    auto& defaults = UserDefaults::standard();
    defaults.reload();
    EXPECT_FALSE(defaults.stringForKey("name").has_value());
    defaults.setString("name", "Ada");
    defaults.reload();
    EXPECT_EQ(defaults.stringForKey("name"), "Ada");
}

TEST_F(Services, VendorIdentifierIsMadeOnceAndKept) {
    const std::string id = Device::vendorIdentifier();
    // 32 hex digits and 4 hyphens. Fatal on failure because index 14 is read next: after groups of
    // 8 and 4 digits and two hyphens, that is the version digit.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4') << "a version-4 UUID";
    EXPECT_EQ(Device::vendorIdentifier(), id);
    const std::string file = AppDirectories::applicationSupport() + "/vendor-identifier";
    EXPECT_EQ(readFile(file), id + "\n");

    // A damaged file is replaced by a new identifier.
    std::ofstream(file, std::ios::trunc) << "short\n";
    const std::string replaced = Device::vendorIdentifier();
    EXPECT_EQ(replaced.size(), 36u);
    EXPECT_NE(replaced, id);

    Device::setVendorIdentifierOverride("00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(Device::vendorIdentifier(), "00000000-0000-4000-8000-000000000000");
    Device::setVendorIdentifierOverride(std::nullopt);
    // The override only hides the stored identifier; lifting it brings the same one back.
    EXPECT_EQ(Device::vendorIdentifier(), replaced);
    EXPECT_FALSE(Device::systemVersion().empty());
}

TEST_F(Services, SystemLogHandsEachEntryOverUnchanged) {
    // `log` (the fixture's capture) is the sink here.
    SystemLog::write("100% %s %n \n second line");
    // An empty entry still counts as an entry. The one before it has percent signs and a line
    // break, which must not be read as a format or split in two.
    SystemLog::write("");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"100% %s %n \n second line", ""}));
}

// A plain test without the fixture, whose capture would take the entries before they reached
// standard error.
TEST(SystemLogDefault, WritesEachEntryAsOneLineToStandardError) {
    testing::internal::CaptureStderr();
    SystemLog::write("[Vorn>t] => %d");
    SystemLog::write("[Vorn>t] ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Vorn>t] => %d\n[Vorn>t] \n");
}

TEST(NetworkSettingsTest, AllowsTheCellularNetworkUntilTheHostForbidsIt) {
    // The count runs for the whole process, so the test measures from here. Two reads add 2; the
    // setter in between adds nothing.
    const long before = NetworkSettings::queryCount();
    EXPECT_TRUE(NetworkSettings::allowsCellularAccess());
    NetworkSettings::setAllowsCellularAccess(false);
    EXPECT_FALSE(NetworkSettings::allowsCellularAccess());
    EXPECT_EQ(NetworkSettings::queryCount(), before + 2);
}

namespace {
// Counts through a reference to the test's own variable, so the count can still be read when the
// object's storage is gone. The holder must pass that argument on as a reference, or a different
// integer would be counted.
struct CountedDestruction {
    CountedDestruction(int& destroyed, std::string name) : destroyed_(destroyed), name_(std::move(name)) {}
    ~CountedDestruction() { ++destroyed_; }
    int& destroyed_;
    std::string name_;
};

// Constant-initialised: a namespace-scope holder is usable before any dynamic initialiser runs.
constinit NoDestructor<std::atomic<int>> gConstantInitialised{7};
}  // namespace

TEST(NoDestructorTest, BuildsFromItsArgumentsAndNeverDestroysTheObject) {
    int destroyed = 0;
    {
        // A short name: it owns no heap memory, which would be left unfreed on purpose.
        NoDestructor<CountedDestruction> holder(destroyed, "probe");
        EXPECT_EQ(holder->name_, "probe");
        EXPECT_EQ(&*holder, holder.get());
    }
    // The holder's storage is gone with the scope, but the object was never torn down.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(gConstantInitialised->load(), 7);
}
