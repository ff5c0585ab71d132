#pragma once

#include <memory>

#include "VornExport.h"
#include "core/vitals/requestHandler/IRequestCryptoManager.h"

namespace VornCore {

// The process's one IosRequestCryptoManager, made on first use. Its construction takes the
// ICppLoader from the DependencyProvider; while none is bound that fails (std::logic_error naming
// ICppLoader), the failure reaches the caller, and the next call tries again.
VORN_CORE_HIDDEN std::shared_ptr<IRequestCryptoManager> getPlatformRequestCryptoProvider();

// The IRequestCryptoManager service of the DependencyProvider: every member forwards to
// getPlatformRequestCryptoProvider(); dispose does nothing. Its operations may fail (the failure
// above, or a data map that is not an object), so they are core-only: the core's request layer
// calls them inside its own catch handlers, which report the failure.
class RequestCryptoProvider : public IRequestCryptoManager {
  public:
    VORN_CORE_HIDDEN std::string convertMapToJson(const DataMap& map) override;
    VORN_CORE_HIDDEN DataMap& formatData(DataMap& dataObj) override;
    VORN_CORE_HIDDEN std::string getEncryptedMessage(const std::string& msg, int32_t ts) override;
    VORN_CORE_HIDDEN std::string getHEngine() override;
    VORN_CORE_HIDDEN std::string getDecryptedMessage(const std::string& encryptedStr, int32_t ts) override;
    void dispose() override {}
};

}  // namespace VornCore
