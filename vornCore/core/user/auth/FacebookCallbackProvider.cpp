/*
 * Hands out one process-wide object whose single query returns an empty std::any, so a by-value
 * std::any_cast on the answer throws std::bad_any_cast.
 */
#include "core/user/auth/FacebookCallbackProvider.h"

#include "core/utils/logger/ModuleLogger.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

FacebookCallbackProvider& FacebookCallbackProvider::shared() noexcept {
    static VornPlatform::NoDestructor<FacebookCallbackProvider> provider;
    return *provider;
}

std::any FacebookCallbackProvider::getCallbackManager() const noexcept {
    ModuleLogger(TAG).debug("getCallbackManager called on iOS - returning null (not applicable)");
    return {};
}

}  // namespace VornCore
