#pragma once

#include <exception>
#include <string_view>

#include "VornExport.h"

namespace VornCore {

// The Flutter plug-in's logger object; each method is logMessage(level, msg, t, tag).
class VORN_CORE_API BridgeLogger {
  public:
    BridgeLogger() noexcept = default;

    void debug(std::string_view tag, std::string_view msg,
               std::exception_ptr t = nullptr) const noexcept;  // 3
    void info(std::string_view tag, std::string_view msg,
              std::exception_ptr t = nullptr) const noexcept;  // 4
    void error(std::string_view tag, std::string_view msg,
               std::exception_ptr t = nullptr) const noexcept;  // 6
};

}  // namespace VornCore
