/*
 * Fixes the exact lines that logMessage writes for its mix of level, text, failure and tag.
 * LogCapture collects the lines and most tests compare the whole list, so a missing or additional
 * line fails as well. Where the level is not the point, 6 is used, which the starting minimum lets
 * through.
 */
#include <gtest/gtest.h>

#include <thread>

#include "LogCapture.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"

using VornCore::LoggerConstants;
using VornCore::logMessage;

TEST(LogMessage, WritesTheExactLineForTagAndMessageForms) {
    VornTest::LogCapture log;
    logMessage(6, "boom", nullptr, "vorn.track");
    logMessage(6, "boom", nullptr, std::nullopt);
    logMessage(6, "boom", nullptr, "");
    logMessage(6, "", nullptr, "vorn.track");
    logMessage(6, "100%s %d", nullptr, "tag%n");
    // A missing tag drops the ">" while an empty one keeps it, and an empty message drops "=>" but
    // leaves the space. Percent signs come through untouched, so the text must not be used as a
    // format string.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[Vorn>vorn.track] => boom", "[Vorn] => boom", "[Vorn>] => boom",
                                        "[Vorn>vorn.track] ", "[Vorn>tag%n] => 100%s %d"}));
}

TEST(LogMessage, HonoursTheMinimumLevel) {
    VornTest::LogCapture log;
    // The starting minimum is 6, so 5 is dropped and 7 is written.
    logMessage(5, "hidden", "t");
    logMessage(7, "shown", "t");
    // The staging name lowers the minimum to 3: level 2 stays hidden and 3 is written.
    LoggerConstants::setLogLevel(std::string("vorn_staging"));
    logMessage(2, "hidden", "t");
    logMessage(3, "debug", "t");
    // The production name does not raise the minimum again; it stays at 3 from the call before.
    LoggerConstants::setLogLevel(std::string("vorn_prod"));
    logMessage(3, "still debug", "t");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Vorn>t] => shown", "[Vorn>t] => debug",
                                                     "[Vorn>t] => still debug"}));
}

TEST(LogMessage, AppendsTheFailureText) {
    VornTest::LogCapture log;
    logMessage(6, "", std::make_exception_ptr(std::runtime_error("bad")), "vorn.track");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[Vorn>vorn.track] \n Throwable: std::runtime_error: bad"}));
}

TEST(LogMessage, AppendsEveryCauseOfANestedFailure) {
    VornTest::LogCapture log;
    std::exception_ptr failure;
    try {
        try {
            throw std::out_of_range("index 9");
        } catch (...) {
            // Must be called inside the handler, since it attaches the exception being handled as
            // the cause.
            std::throw_with_nested(std::runtime_error("read failed"));
        }
    } catch (...) {
        // Keeps the exception and its cause alive after the handler ends.
        failure = std::current_exception();
    }
    logMessage(6, "load", failure, "vorn.fileManager");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[Vorn>vorn.fileManager] => load\n Throwable: std::runtime_error: "
                                        "read failed\nCaused by: std::out_of_range: index 9"}));
}

TEST(LogMessage, ConcurrentLinesStayWhole) {
    VornTest::LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // One letter per thread, so a line mixed from two threads would show two letters.
            for (int i = 0; i < 200; ++i) logMessage(6, std::string(50, char('a' + t)), "vorn.t");
        });
    for (auto& th : threads) th.join();
    const auto lines = log.lines();
    // 4 threads of 200 lines each.
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& l : lines) {
        ASSERT_EQ(l.size(), std::string("[Vorn>vorn.t] => ").size() + 50) << l;
        // The prefix is 17 characters long, so l[17] is the first letter of the message and the
        // rest must match it.
        EXPECT_EQ(l.substr(17).find_first_not_of(l[17]), std::string::npos) << l;
    }
}
