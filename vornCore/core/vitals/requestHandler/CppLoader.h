#pragma once

#include <memory>

#include "core/vitals/requestHandler/ICppLoader.h"

namespace VornCore {

// The process's one key table in use (a CppKeyHandler), made on first use.
std::shared_ptr<ICppLoader> getPlatformCppLoader() noexcept;

// The ICppLoader service of the DependencyProvider: every member forwards to
// getPlatformCppLoader(); dispose does nothing.
class CppLoader : public ICppLoader {
  public:
    int32_t base64Key() noexcept override;
    int32_t base64Ivs() noexcept override;
    int32_t msgFormatter() noexcept override;
    int32_t keySetSize() noexcept override;
    std::string getHEngine() noexcept override;
    std::string getSecurityKeys(int32_t keyType) noexcept override;
    void dispose() noexcept override {}
};

}  // namespace VornCore
