/*
 * Passes the message to std::runtime_error, which keeps the text for what(), and stores both codes
 * unchanged.
 */
#include "core/vitals/databaseManager/SqlException.h"

namespace VornCore {

SqlException::SqlException(int code, int extendedCode, const std::string& message)
    : std::runtime_error(message), code_(code), extendedCode_(extendedCode) {}

}  // namespace VornCore
