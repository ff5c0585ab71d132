#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The log levels and the process-wide minimum level that logMessage writes.
class VORN_CORE_API LoggerConstants {
  public:
    static constexpr int32_t VERBOSE = 2;
    static constexpr int32_t DEBUGGING = 3;
    static constexpr int32_t INFO = 4;
    static constexpr int32_t WARN = 5;
    static constexpr int32_t ERROR = 6;
    static constexpr int32_t ASSERT = 7;

    static constexpr const char* TAG = "Vorn";

    // Kept for the host interface; nothing in the SDK reads them.
    static constexpr const char* TIME_FORMAT = "HH:mm:ss.SSS";
    static constexpr int32_t MAX_CLASSNAME_LENGTH = 20;
    static constexpr int32_t MAX_PACKAGE_AND_CLASSNAME_LENGTH = 40;
    static constexpr int32_t MAX_METHOD_NAME_LENGTH = 20;
    static constexpr int32_t MAX_THREAD_NAME_LENGTH = 6;
    static constexpr bool ARE_LOGS_ENABLED = true;
    static constexpr bool IS_THREAD_NAME_VISIBLE = false;
    static constexpr bool IS_TIME_VISIBLE = false;
    static constexpr bool IS_PACKAGE_NAME_VISIBLE = false;
    static constexpr bool IS_CLASS_NAME_VISIBLE = true;
    static constexpr bool IS_METHOD_NAME_VISIBLE = true;
    static constexpr bool IS_SPACING_ENABLED = true;
    static constexpr bool SHOULD_WRAP_LENGTH = true;

    // The minimum level written: 6 at start, lowered to 3 by a staging start-up.
    static int32_t logLevel() noexcept;
    static void setLogLevel(int32_t level) noexcept;

    // Lowers the level to DEBUGGING when `env` is the staging environment name; any other value
    // leaves it as it is.
    static void setLogLevel(const std::string& env) noexcept;

    // Kept for the host; nothing in the SDK reads it.
    static std::string packageName() noexcept;
    static void setPackageName(const std::string& name) noexcept;
};

}  // namespace VornCore
