/*
 * Checks the small helpers for time, random numbers, text, device identity, network access and the
 * view controller, often through both a free function and a class member that must agree. Clock
 * overrides make the time exact, while the time zone is really changed through the environment. In
 * the network and view controller tests the order of steps matters: each step relies on the cached
 * answer and the clock or context left by the one before.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "SdkTest.h"
#include "appdirs/AppDirectories.h"
#include "clock/Clock.h"
#include "core/utils/DeviceUtils.h"
#include "core/utils/IosContextProvider.h"
#include "core/utils/MathsUtils.h"
#include "core/utils/NetworkUtils.h"
#include "core/utils/StringUtils.h"
#include "core/utils/TimeUtils.h"
#include "device/Device.h"
#include "network/NetworkSettings.h"

using namespace VornCore;
using VornPlatform::Clock;

namespace {

class Utilities : public VornTest::SdkTest {};

constexpr int64_t kSecond = 1'700'000'123;  // a whole second since 1970

// Takes the count without a cast, so it relies on VornDate counting in milliseconds; a finer unit
// would scale the results of every comparison made with it.
int64_t epochMs(const VornDate& d) {
    return d.time_since_epoch().count();
}

}  // namespace

// ---- time ------------------------------------------------------------------------------------

TEST_F(Utilities, TimeStampsDropTheFraction) {
    // At 900 ms past the second, rounding would give kSecond + 1, so this tells dropping the
    // fraction from rounding it.
    Clock::setOverrideMs(kSecond * 1000 + 900);  // 0.9 s after the whole second
    EXPECT_EQ(getCurrentTimeStamp(), kSecond);
    EXPECT_EQ(getCurrentTimeStampMs(), kSecond * 1000 + 900);
    EXPECT_EQ(TimeUtils::getCurrentTimestamp(), kSecond);
    EXPECT_EQ(TimeUtils::getCurrentTimestampMs(), kSecond * 1000 + 900);

    // -1500 / 1000 is -1 in C++ integer division; rounding down would give -2.
    Clock::setOverrideMs(-1500);  // before 1970: truncated toward zero
    EXPECT_EQ(getCurrentTimeStamp(), -1);

    // Goes back to the real clock. The second may turn between the two readings, hence the leeway
    // of 2.
    Clock::setOverrideMs(std::nullopt);
    const int64_t wall = std::time(nullptr);
    EXPECT_NEAR(static_cast<double>(getCurrentTimeStamp()), static_cast<double>(wall), 2.0);
}

TEST_F(Utilities, TimeZoneOffsetIsSecondsEastOfGmt) {
    // The real system zone, chosen through TZ (POSIX rules, so no zone database is needed).
    struct Case {
        const char* tz;
        int32_t offset;
    };
    // POSIX writes the offset west of Greenwich, the opposite of the result: IST-5:30 is 5.5 h
    // east, so 5.5 * 3600 = 19800, and EST5 is 5 h west, so -18000.
    const std::vector<Case> cases = {{"IST-5:30", 19800}, {"EST5", -18000}, {"UTC0", 0}};
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the text that getenv points to. The null
    // pointer is still needed below to tell an unset variable from an empty one.
    const std::string savedTz = saved ? saved : "";
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        // Makes the C library read TZ again; without it the earlier zone could stay in force.
        tzset();
        EXPECT_EQ(getClientTimezoneOffset(), c.offset) << c.tz;
        EXPECT_EQ(TimeUtils::getClientTimeZoneOffset(), c.offset) << c.tz;
    }
    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(Utilities, ParsesTheOneDateAndTimePatternAsUtc) {
    setenv("TZ", "IST-5:30", 1);  // the device's zone must not matter
    tzset();
    // The fixed clock also serves the rejected texts below: they must give exactly this moment.
    Clock::setOverrideMs(kSecond * 1000);
    // Read in the zone set above, the same text would give a value 19,800,000 ms lower.
    const int64_t expected = 1704164645000;  // 2024-01-02T03:04:05Z
    EXPECT_EQ(epochMs(parseDateAndTime("2024-01-02T03:04:05Z")), expected);
    EXPECT_EQ(epochMs(TimeUtils::parseDateTime("2024-01-02T03:04:05Z")), expected);
    // 2024 is a leap year, so 29 February is a real date here, while the same day in 2023 is
    // refused below.
    EXPECT_EQ(epochMs(parseDateAndTime("2024-02-29T23:59:59Z")), 1709251199000);

    // Near misses that a lenient parser would let through: another separator, no Z, a numeric
    // offset, text after the Z, a day, month or hour out of range, and a month of one digit.
    // "+024" has the right width and reads as a number, so the characters themselves must be
    // checked as digits.
    const std::vector<std::string> notThePattern = {"",
                                                    "2024-01-02 03:04:05",
                                                    "2024-01-02T03:04:05",
                                                    "2024-01-02T03:04:05+01:00",
                                                    "2024-01-02T03:04:05Zx",
                                                    "2023-02-29T00:00:00Z",
                                                    "2024-13-01T00:00:00Z",
                                                    "2024-01-02T24:00:00Z",
                                                    "2024-1-02T03:04:05Z",
                                                    "+024-01-02T03:04:05Z",
                                                    "garbage"};
    for (const auto& text : notThePattern)
        EXPECT_EQ(epochMs(parseDateAndTime(text)), kSecond * 1000)
            << "'" << text << "' gives the current time";
}

// ---- random, strings, device -----------------------------------------------------------------

TEST_F(Utilities, RandomRangeIncludesBothEnds) {
    std::map<int32_t, int> counts;
    for (int i = 0; i < 4000; ++i) ++counts[MathsUtils::getRandomIntRange(1, 2)];
    // A value outside 1..2 would add a third entry, so the size proves the range as well as the
    // presence of both ends.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts[1], 2000, 300);  // about half each (far beyond 6 standard deviations)

    std::set<int32_t> top;
    // Working out max + 1 in 32 bits would overflow for this range.
    for (int i = 0; i < 200; ++i) top.insert(MathsUtils::getRandomIntRange(INT32_MAX - 1, INT32_MAX));
    EXPECT_EQ(top, (std::set<int32_t>{INT32_MAX - 1, INT32_MAX}));

    // The tracking engine's own range: both ends come up (missing one in 3M draws: p < 1e-13).
    bool low = false, high = false;
    // Stops once both ends have been seen. Each end comes up about once in 100,000 draws, so the
    // full count is hardly ever needed.
    for (int i = 0; i < 3'000'000 && !(low && high); ++i) {
        const int32_t v = MathsUtils::requireRandomIntRange(1, 100000);
        ASSERT_TRUE(v >= 1 && v <= 100000) << v;
        low |= v == 1;
        high |= v == 100000;
    }
    EXPECT_TRUE(low && high);
}

TEST_F(Utilities, RandomRangeRefusesAnEmptyOrReversedRange) {
    // 5..5 is refused although both ends are inclusive. For the last pair max - min does not fit
    // in 32 bits, so the ends must be compared before any 32-bit subtraction.
    for (auto [min, max] : std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {6, 5}, {INT32_MAX, INT32_MIN}}) {
        try {
            MathsUtils::requireRandomIntRange(min, max);
            // Reached only if nothing was thrown. An exception of another type passes the handler
            // below and fails the test too.
            ADD_FAILURE() << min << ".." << max << " must fail";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "max must be greater than min");
        }
        // Drops the line of the pair before, so the comparison below proves exactly one line for
        // this pair.
        log.clear();
        EXPECT_EQ(MathsUtils::getRandomIntRange(min, max), 0) << "host form: the neutral value";
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"[Vorn>vorn] => getRandomIntRange failed: std::invalid_argument: "
                                           "max must be greater than min"});
    }
}

TEST_F(Utilities, StringIsValidWhenPresentAndNotEmpty) {
    // A lone space counts as valid: the text is not trimmed first.
    EXPECT_TRUE(StringUtils::isStringValid(" "));
    EXPECT_TRUE(StringUtils::isStringValid("x"));
    EXPECT_FALSE(StringUtils::isStringValid(""));
    EXPECT_FALSE(StringUtils::isStringValid(std::nullopt));
}

TEST_F(Utilities, DeviceIdentifierIsAStableUuidKeptUnderApplicationSupport) {
    const std::string id = getDeviceIdentityId();
    // The characters are indexed next, so a wrong length must stop the test. Hyphens at 8, 13, 18
    // and 23 give the usual groups of 8-4-4-4-12 characters.
    ASSERT_EQ(id.size(), 36u) << id;
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-') << id;
    EXPECT_EQ(DeviceUtils::getDeviceId(), id);
    EXPECT_EQ(getDeviceIdentityId(), id);

    // Read after the identifier has been asked for, and compared with it, so the file must hold
    // the very value that callers get. getline leaves out a closing line break if there is one.
    std::ifstream kept(VornPlatform::AppDirectories::applicationSupport() + "/vendor-identifier");
    std::string stored;
    std::getline(kept, stored);
    EXPECT_EQ(stored, id);

    // Empty text is an override in its own right; it does not fall back to the stored identifier.
    VornPlatform::Device::setVendorIdentifierOverride("");
    EXPECT_EQ(getDeviceIdentityId(), "") << "a platform without an identifier gives the empty text";
}

// ---- network check ---------------------------------------------------------------------------

TEST_F(Utilities, NetworkCheckReusesItsAnswerForTheInterval) {
    using VornPlatform::NetworkSettings;
    Clock::setOverrideMs(kSecond * 1000);
    EXPECT_EQ(NetworkUtils::checkInterval(), 5);
    // With the last check at 0, any present-day time is more than 5 s later, so the first call
    // asks the platform.
    EXPECT_EQ(NetworkUtils::lastNetworkCheck(), 0);
    EXPECT_FALSE(NetworkUtils::userIsNetworkConnected());

    // The counter is a running total, so the checks compare its growth from here.
    const long before = NetworkSettings::queryCount();
    EXPECT_TRUE(hasNetworkAccess()) << "the first call asks the platform, which allows the network";
    EXPECT_EQ(NetworkUtils::lastNetworkCheck(), kSecond);
    EXPECT_TRUE(NetworkUtils::userIsNetworkConnected());
    // The platform's answer changes now, but at kSecond + 4 the 5 s are not over, so the old
    // answer must still come back.
    NetworkSettings::setAllowsCellularAccess(false);
    Clock::advanceMs(4000);
    EXPECT_TRUE(NetworkUtils::hasNetworkConnectivity()) << "4 s later: the cached answer";
    EXPECT_EQ(NetworkSettings::queryCount(), before + 1);

    // Now exactly 5 s have passed, and reaching the interval is enough to ask again. This check
    // moves lastNetworkCheck to kSecond + 5.
    Clock::advanceMs(1000);
    EXPECT_FALSE(hasNetworkAccess()) << "5 s later: asked again";
    EXPECT_EQ(NetworkSettings::queryCount(), before + 2);

    // The clock set back: the cached answer until it passes lastNetworkCheck + interval again.
    NetworkSettings::setAllowsCellularAccess(true);
    // The clock is now at kSecond - 55, so the time since the last check is -60 s, which is below
    // the interval.
    Clock::advanceMs(-60'000);
    EXPECT_FALSE(hasNetworkAccess());
    // Equals the last check at kSecond + 5 plus the interval of 5, so this call is due.
    Clock::setOverrideMs((kSecond + 10) * 1000);
    EXPECT_TRUE(hasNetworkAccess());
    EXPECT_EQ(NetworkSettings::queryCount(), before + 3);

    NetworkUtils::setCheckInterval(0);
    // Even with no time passed, 0 s reaches an interval of 0: 3 earlier queries and 3 here make 6.
    for (int i = 0; i < 3; ++i) hasNetworkAccess();
    EXPECT_EQ(NetworkSettings::queryCount(), before + 6) << "with interval 0 every call asks";
}

TEST_F(Utilities, NetworkCheckValuesAreTheHostsToSet) {
    Clock::setOverrideMs(kSecond * 1000);
    // The last check equals the present second, so the false written next counts as fresh and the
    // platform is not asked.
    NetworkUtils::setLastNetworkCheck(kSecond);
    NetworkUtils::setUserIsNetworkConnected(false);
    const long before = VornPlatform::NetworkSettings::queryCount();
    EXPECT_FALSE(hasNetworkAccess()) << "a host-written answer is reused like any other";
    NetworkUtils::setLastNetworkCheck(INT64_MIN);  // no overflow: simply long ago
    EXPECT_TRUE(hasNetworkAccess());
    NetworkUtils::setLastNetworkCheck(INT64_MAX);  // in the future: the cached answer
    EXPECT_TRUE(hasNetworkAccess());
    // Only the INT64_MIN step asked the platform; the other two calls used the stored answer.
    EXPECT_EQ(VornPlatform::NetworkSettings::queryCount(), before + 1);
}

TEST_F(Utilities, ConcurrentFirstChecksNeverSeeAFalseOffline) {
    // Holds the threads back until they have all been started, so that their first checks overlap.
    std::atomic<bool> go{false};
    // The stored answer starts as false. A thread that saw the new check time before the new
    // answer would report that false, so the two have to become visible together.
    std::atomic<int> falses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 200; ++i)
                if (!hasNetworkAccess()) ++falses;
        });
    go.store(true);
    for (auto& th : threads) th.join();
    EXPECT_EQ(falses.load(), 0);
}

// ---- view controller -------------------------------------------------------------------------

TEST_F(Utilities, ViewControllerIsTakenFromTheContextAndCached) {
    EXPECT_EQ(IosContextProvider::getContext(), nullptr) << "no entry object yet";
    auto vorn = startCore();
    EXPECT_EQ(IosContextProvider::getContext(), nullptr) << "context absent";
    // The context takes values of any of these kinds; one that is not a view controller gives null
    // and no error.
    vorn->setContext(42);
    EXPECT_EQ(IosContextProvider::getContext(), nullptr) << "not a view controller";

    auto first = std::make_shared<VornPlatform::ViewController>("first");
    vorn->setContext(first);
    EXPECT_EQ(IosContextProvider::getContext(), first) << "a null answer is not remembered";

    auto second = std::make_shared<VornPlatform::ViewController>("second");
    // From here on the cached controller wins, whatever the context is changed to.
    vorn->setContext(second);
    EXPECT_EQ(IosContextProvider::getContext(), first) << "cached until cleared";
    vorn->setContext(std::string("other"));
    EXPECT_EQ(IosContextProvider::getContext(), first);

    // Called without an argument it clears the cache. The next read looks at the context again,
    // finds the text "other" and gives null, which is once more not cached, so second is found
    // afterwards.
    IosContextProvider::setContext();
    EXPECT_EQ(IosContextProvider::getContext(), nullptr);
    vorn->setContext(second);
    EXPECT_EQ(IosContextProvider::getContext(), second);
}
