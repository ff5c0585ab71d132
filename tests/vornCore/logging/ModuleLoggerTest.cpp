/*
 * Checks how a module's log calls treat failures, how guardReporting turns an exception into a
 * neutral answer, and that lazy texts are built only when needed. A failure goes to the log first
 * and then to the host's bridge, which can hear it only after startCore(); a merely logged one
 * stops at the log. The minimum level is static and is shared by the tests, so the one that
 * changes it puts it back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ScopedControls.h"
#include "SdkTest.h"
#include "clock/Clock.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/utils/logger/ModuleLogger.h"

using namespace VornCore;

namespace {

constexpr ModuleLogger kLog{"vorn.sample"};

class ModuleLoggerTest : public VornTest::SdkTest {};

// Gives an exception pointer without a throw and catch in each test.
std::exception_ptr boom() {
    return std::make_exception_ptr(std::runtime_error("boom"));
}

}  // namespace

TEST_F(ModuleLoggerTest, FailureWritesTheErrorLineThenTellsTheHostAndLoggedOnlyWrites) {
    startCore();
    kLog.failure("Error in sample : ", boom());
    kLog.logged("Exception in sample : ", boom());

    EXPECT_TRUE(log.contains("[Vorn>vorn.sample] => Error in sample : std::runtime_error: boom"));
    EXPECT_TRUE(log.contains("[Vorn>vorn.sample] => Exception in sample : std::runtime_error: boom"));
    // Comparing the whole list proves that the second call did not reach the host. The host gets
    // the failure's own text, without the words put before it in the log.
    EXPECT_EQ(bridge->exceptions(), (std::vector<std::string>{"std::runtime_error: boom"}));
}

TEST_F(ModuleLoggerTest, WithoutAnEntryObjectTheLineIsStillWrittenAndNothingFails) {
    kLog.failure("Error in sample : ", boom());
    EXPECT_TRUE(log.contains("[Vorn>vorn.sample] => Error in sample : std::runtime_error: boom"));
    // The absent host must not turn into a second failure with a line of its own.
    EXPECT_TRUE(log.matching("lateinit").empty());
}

TEST_F(ModuleLoggerTest, ReportingGuardGivesTheNeutralAnswerAndReports) {
    startCore();
    // The return type is written out because a body that only throws would be deduced as void, not
    // int.
    const int answer = guardReporting("vorn.sample", "Error in answer : ", -1,
                                      []() -> int { throw std::invalid_argument("bad"); });
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(log.contains("[Vorn>vorn.sample] => Error in answer : std::invalid_argument: bad"));
    EXPECT_EQ(bridge->exceptions().size(), 1u);
    // When nothing is thrown, the block's own value comes back, not the neutral -1.
    EXPECT_EQ(guardReporting("vorn.sample", "Error in answer : ", -1, [] { return 7; }), 7);
}

TEST(ScopedControlsTest, EachControlPutsBackWhatWasThere) {
    using VornPlatform::Clock;
    {
        // Nested on purpose: when the inner control ends, the outer 1,000 must return and not the
        // real clock; when the outer one ends, no override is left. Inside, 5,000 + 2 * 1,000
        // gives 7,000.
        VornTest::ScopedClock outer(1'000);
        {
            VornTest::ScopedClock inner(5'000);
            inner.advanceSeconds(2);
            EXPECT_EQ(Clock::nowMs(), 7'000);
        }
        EXPECT_EQ(Clock::nowMs(), 1'000);
    }
    EXPECT_EQ(Clock::overrideMs(), std::nullopt);
}

TEST_F(ModuleLoggerTest, ALazyLineIsBuiltOnlyWhenItsLevelIsWritten) {
    struct Case {
        const char* what;
        int32_t minimumLevel;
        bool debugBuilt;
        bool infoBuilt;
    };
    const Case cases[] = {
        {"production: errors only", LoggerConstants::ERROR, false, false},
        {"info and above", LoggerConstants::INFO, false, true},
        {"staging: debug and above", LoggerConstants::DEBUGGING, true, true},
    };
    // Saved for the last line of the test, since the loop leaves the minimum at the level of its
    // last case.
    const int32_t levelBefore = LoggerConstants::logLevel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggerConstants::setLogLevel(c.minimumLevel);
        // The counters show whether the text was built at all, which a missing line alone would
        // not prove.
        int debugBuilds = 0;
        int infoBuilds = 0;
        // The log is not cleared between rounds. The level in the text keeps "lazy info 4" of the
        // second round from passing for "lazy info 3" of the third.
        const std::string tag = std::to_string(c.minimumLevel);
        kLog.debug([&] {
            ++debugBuilds;
            return "lazy debug " + tag;
        });
        kLog.info([&] {
            ++infoBuilds;
            return "lazy info " + tag;
        });
        EXPECT_EQ(ModuleLogger::enabled(LoggerConstants::DEBUGGING), c.debugBuilt);
        EXPECT_EQ(debugBuilds, c.debugBuilt ? 1 : 0);
        EXPECT_EQ(infoBuilds, c.infoBuilt ? 1 : 0);
        EXPECT_EQ(log.contains("[Vorn>vorn.sample] => lazy debug " + tag), c.debugBuilt);
        EXPECT_EQ(log.contains("[Vorn>vorn.sample] => lazy info " + tag), c.infoBuilt);
    }
    // A text that cannot be built loses its line only.
    kLog.debug([]() -> std::string { throw std::runtime_error("no text"); });
    // Reached only if the exception did not escape from the call above. The minimum is still at
    // debug from the last case, so this line must appear.
    kLog.debug("after the failed line");
    EXPECT_TRUE(log.contains("[Vorn>vorn.sample] => after the failed line"));
    LoggerConstants::setLogLevel(levelBefore);
}
