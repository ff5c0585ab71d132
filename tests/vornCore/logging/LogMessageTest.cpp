#include <gtest/gtest.h>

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
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Vorn>vorn.track] => boom", "[Vorn] => boom",
                                                     "[Vorn>] => boom", "[Vorn>vorn.track] ",
                                                     "[Vorn>tag%n] => 100%s %d"}));
}

TEST(LogMessage, HonoursTheMinimumLevel) {
    VornTest::LogCapture log;
    logMessage(5, "hidden", "t");
    logMessage(7, "shown", "t");
    LoggerConstants::setLogLevel(std::string("vorn_staging"));
    logMessage(2, "hidden", "t");
    logMessage(3, "debug", "t");
    LoggerConstants::setLogLevel(std::string("vorn_prod"));
    logMessage(3, "still debug", "t");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Vorn>t] => shown", "[Vorn>t] => debug",
                                                     "[Vorn>t] => still debug"}));
}

TEST(LogMessage, AppendsTheFailureText) {
    VornTest::LogCapture log;
    logMessage(6, "", std::make_exception_ptr(std::runtime_error("bad")), "vorn.track");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Vorn>vorn.track] \n Throwable: std::runtime_error: bad"}));
}
