/*
 * Gives the process a single shared key table and a thin service object in front of it. CppLoader
 * holds no state, so all its instances answer from the same table.
 */
#include "core/vitals/requestHandler/CppLoader.h"

#include "core/vitals/requestHandler/CppKeyHandler.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

// The static is initialised once even when several threads arrive together. As the function is
// noexcept, a failure while making the handler ends the process instead of reaching the caller.
std::shared_ptr<ICppLoader> getPlatformCppLoader() noexcept {
    static VornPlatform::NoDestructor<const std::shared_ptr<ICppLoader>> loader(
        std::make_shared<CppKeyHandler>());
    return *loader;
}

int32_t CppLoader::base64Key() noexcept {
    return getPlatformCppLoader()->base64Key();
}
int32_t CppLoader::base64Ivs() noexcept {
    return getPlatformCppLoader()->base64Ivs();
}
int32_t CppLoader::msgFormatter() noexcept {
    return getPlatformCppLoader()->msgFormatter();
}
int32_t CppLoader::keySetSize() noexcept {
    return getPlatformCppLoader()->keySetSize();
}
std::string CppLoader::getHEngine() noexcept {
    return getPlatformCppLoader()->getHEngine();
}
std::string CppLoader::getSecurityKeys(int32_t keyType) noexcept {
    return getPlatformCppLoader()->getSecurityKeys(keyType);
}

}  // namespace VornCore
