/*
 * Declares a logging interface of static calls, one per severity, that share one signature: the
 * message as std::any, then the place in the source it belongs to. The calls are independent of
 * each other, keep no state and need no set-up.
 */
#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "PlovaExport.h"

namespace PlovaCode {

// The provider layer's logger facade. This layer writes no log: every operation discards its
// arguments.
class PLOVA_CODE_API VornLogger {
  public:
    VornLogger() = delete;

    // noexcept covers the body only. The std::any and any temporary strings are built by the
    // caller before the call, so a copy that throws there throws in the caller.
    static void error(const std::any& message, const std::string& filename, int64_t line, int64_t column,
                      const std::string& funcName) noexcept;
    static void info(const std::any& message, const std::string& filename, int64_t line, int64_t column,
                     const std::string& funcName) noexcept;
    static void debug(const std::any& message, const std::string& filename, int64_t line, int64_t column,
                      const std::string& funcName) noexcept;
    static void verbose(const std::any& message, const std::string& filename, int64_t line, int64_t column,
                        const std::string& funcName) noexcept;
    static void warn(const std::any& message, const std::string& filename, int64_t line, int64_t column,
                     const std::string& funcName) noexcept;
    static void severe(const std::any& message, const std::string& filename, int64_t line, int64_t column,
                       const std::string& funcName) noexcept;
};

}  // namespace PlovaCode
