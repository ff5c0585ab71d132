#include "core/user/auth/FacebookCallbackProvider.h"

#include "core/utils/logger/ModuleLogger.h"

namespace VornCore {

FacebookCallbackProvider& FacebookCallbackProvider::shared() noexcept {
    static FacebookCallbackProvider provider;
    return provider;
}

std::any FacebookCallbackProvider::getCallbackManager() const noexcept {
    ModuleLogger(TAG).debug("getCallbackManager called on iOS - returning null (not applicable)");
    return {};
}

}  // namespace VornCore
