/*
 * Finds out at which level each logging method writes by calling it under a given minimum and
 * looking for a line. allMethods() brings static functions and object members to one signature,
 * and methodsThatWrite() runs through them and returns the names of those that wrote. The
 * remaining tests check that a failure is passed on, and the tag, level and package settings. The
 * settings are static, so the checks of starting values must come before the setters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "LogCapture.h"
#include "client/VornConstants.h"
#include "core/utils/logger/BridgeLogger.h"
#include "core/utils/logger/Logger.h"
#include "core/utils/logger/LoggerConstants.h"

using namespace VornCore;

namespace {

using LevelMethod = std::function<void(std::string_view, std::string_view, std::exception_ptr)>;

struct MethodCase {
    const char* name;
    LevelMethod method;
    int32_t level;
};

// BridgeLogger's members need an object. This one is const, so the members called on it must be
// const too.
const BridgeLogger kBridgeLogger;

// Logger's functions fit the signature as they are, while BridgeLogger's are wrapped in lambdas
// that call the shared object. The order here is also the order of the names that the tests
// expect.
std::vector<MethodCase> allMethods() {
    return {
        {"verbose", Logger::verbose, 2},
        {"logV", Logger::logV, 2},
        {"debug", Logger::debug, 3},
        {"logD", Logger::logD, 3},
        {"info", Logger::info, 4},
        {"logI", Logger::logI, 4},
        {"warn", Logger::warn, 5},
        {"logW", Logger::logW, 5},
        {"error", Logger::error, 6},
        {"logE", Logger::logE, 6},
        {"logA", Logger::logA, 7},
        {"BridgeLogger.debug", [](auto t, auto m, auto e) { kBridgeLogger.debug(t, m, e); }, 3},
        {"BridgeLogger.info", [](auto t, auto m, auto e) { kBridgeLogger.info(t, m, e); }, 4},
        {"BridgeLogger.error", [](auto t, auto m, auto e) { kBridgeLogger.error(t, m, e); }, 6},
    };
}

// Calls every method once at the current minimum level and gives the names of those that wrote.
std::vector<std::string> methodsThatWrite(VornTest::LogCapture& log) {
    std::vector<std::string> wrote;
    for (const auto& c : allMethods()) {
        // Without this, lines from the previous method would be taken for this one's.
        log.clear();
        c.method("vorn.test", std::string("from ") + c.name, nullptr);
        const auto lines = log.lines();
        // No line means that the minimum level held this method back, which is a normal result
        // here and not a failure.
        if (lines.empty()) continue;
        // The message carries the method's own name, so this also proves that it wrote once and
        // passed tag and text unchanged. A mismatch is reported and the loop goes on.
        EXPECT_EQ(lines, std::vector<std::string>{std::string("[Vorn>vorn.test] => from ") + c.name});
        wrote.push_back(c.name);
    }
    return wrote;
}

}  // namespace

// The first round sets no level, so it relies on the starting minimum of 6.
TEST(Logger, EachMethodWritesAtItsLevel) {
    VornTest::LogCapture log;
    // Production: 6 and 7 only.
    EXPECT_EQ(methodsThatWrite(log),
              (std::vector<std::string>{"error", "logE", "logA", "BridgeLogger.error"}));

    // Staging: 3 to 7.
    LoggerConstants::setLogLevel(std::string(VornConstants::STAGING_ENV));
    // Only verbose and logV are absent: they write at 2, below the minimum of 3.
    EXPECT_EQ(
        methodsThatWrite(log),
        (std::vector<std::string>{"debug", "logD", "info", "logI", "warn", "logW", "error", "logE", "logA",
                                  "BridgeLogger.debug", "BridgeLogger.info", "BridgeLogger.error"}));
}

TEST(Logger, PassesTheFailureOn) {
    VornTest::LogCapture log;
    Logger::error("vorn.test", "failed", std::make_exception_ptr(std::invalid_argument("bad")));
    // An empty message with a null failure leaves just the prefix and a space, with no "Throwable"
    // part.
    kBridgeLogger.error("vorn.BridgeSpecific", "", nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[Vorn>vorn.test] => failed\n Throwable: std::invalid_argument: bad",
                                        "[Vorn>vorn.BridgeSpecific] "}));
}

TEST(Logger, TagStartsAsVornAndIsSettable) {
    EXPECT_EQ(Logger::tag(), "Vorn");
    Logger::setTag("Other");
    EXPECT_EQ(Logger::tag(), "Other");
}

TEST(LoggerConstantsTest, HoldsTheLevelsAndTheWordOfEveryLine) {
    // The numbers are fixed because callers also pass levels as plain integers; a changed constant
    // would no longer match them.
    const std::vector<std::pair<int32_t, int32_t>> levels = {
        {LoggerConstants::VERBOSE, 2}, {LoggerConstants::DEBUGGING, 3}, {LoggerConstants::INFO, 4},
        {LoggerConstants::WARN, 5},    {LoggerConstants::ERROR, 6},     {LoggerConstants::ASSERT, 7}};
    for (auto [constant, value] : levels) EXPECT_EQ(constant, value);
    EXPECT_STREQ(LoggerConstants::TAG, "Vorn");
    EXPECT_EQ(LoggerConstants::logLevel(), 6);
    EXPECT_EQ(LoggerConstants::packageName(), "");
    LoggerConstants::setPackageName("co.example");
    EXPECT_EQ(LoggerConstants::packageName(), "co.example");
    // The integer form sets the minimum directly, whereas the text form takes the name of an
    // environment.
    LoggerConstants::setLogLevel(2);
    EXPECT_EQ(LoggerConstants::logLevel(), 2);
}
