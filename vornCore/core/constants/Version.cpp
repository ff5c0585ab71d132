#include "core/constants/Version.h"

namespace VornCore {

std::string getSDKVersion() noexcept {
    return SDK_VERSION;
}  // short text: no allocation

std::string Version::getNativeSdkVersion() noexcept {
    return getSDKVersion();
}

}  // namespace VornCore
