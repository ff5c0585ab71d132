#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "VornExport.h"

namespace VornCore {

// One class-level method per level for host code; each is logMessage(level, msg, t, customTag).
// The core's own modules call logMessage directly.
class VORN_CORE_API Logger {
  public:
    Logger() noexcept = default;

    // The tag of the settings holder's lines ("Vorn" at start); the level methods take their own.
    static std::string tag() noexcept;
    static void setTag(std::string_view tag) noexcept;

    static void verbose(std::string_view customTag, std::string_view msg,
                        std::exception_ptr t = nullptr) noexcept;
    static void logV(std::string_view customTag, std::string_view msg,
                     std::exception_ptr t = nullptr) noexcept;
    static void debug(std::string_view customTag, std::string_view msg,
                      std::exception_ptr t = nullptr) noexcept;
    static void logD(std::string_view customTag, std::string_view msg,
                     std::exception_ptr t = nullptr) noexcept;
    static void info(std::string_view customTag, std::string_view msg,
                     std::exception_ptr t = nullptr) noexcept;
    static void logI(std::string_view customTag, std::string_view msg,
                     std::exception_ptr t = nullptr) noexcept;
    static void warn(std::string_view customTag, std::string_view msg,
                     std::exception_ptr t = nullptr) noexcept;
    static void logW(std::string_view customTag, std::string_view msg,
                     std::exception_ptr t = nullptr) noexcept;
    static void error(std::string_view customTag, std::string_view msg,
                      std::exception_ptr t = nullptr) noexcept;
    static void logE(std::string_view customTag, std::string_view msg,
                     std::exception_ptr t = nullptr) noexcept;
    static void logA(std::string_view customTag, std::string_view msg,
                     std::exception_ptr t = nullptr) noexcept;
};

}  // namespace VornCore
