#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "VornExport.h"

namespace VornCore {

// The one log writer of the SDK. Writes "[Vorn>" + tag + "] " + "=> " + msg to the system log
// when `level` reaches LoggerConstants::logLevel(). An absent tag gives "[Vorn] "; an empty
// message leaves out "=> "; a failure `t` appends "\n Throwable: " and its text form. The line
// is handed over as data, so format characters appear as they stand.
VORN_CORE_API void logMessage(int32_t level, std::string_view msg, std::exception_ptr t = nullptr,
                              std::optional<std::string_view> customTag = std::nullopt) noexcept;

// The same with a tag and no failure, the form almost every caller uses.
inline void logMessage(int32_t level, std::string_view msg, std::string_view customTag) noexcept {
    logMessage(level, msg, nullptr, customTag);
}

}  // namespace VornCore
