/*
 * Gives the logger facade its empty bodies: the parameters are unnamed because nothing reads them,
 * and no call has an effect beyond evaluating its arguments at the call site. All six levels
 * behave alike.
 */
#include "VornLogger.h"

namespace PlovaCode {

void VornLogger::error(const std::any&, const std::string&, int64_t, int64_t, const std::string&) noexcept {}
void VornLogger::info(const std::any&, const std::string&, int64_t, int64_t, const std::string&) noexcept {}
void VornLogger::debug(const std::any&, const std::string&, int64_t, int64_t, const std::string&) noexcept {}
void VornLogger::verbose(const std::any&, const std::string&, int64_t, int64_t, const std::string&) noexcept {
}
void VornLogger::warn(const std::any&, const std::string&, int64_t, int64_t, const std::string&) noexcept {}
void VornLogger::severe(const std::any&, const std::string&, int64_t, int64_t, const std::string&) noexcept {}

}  // namespace PlovaCode
