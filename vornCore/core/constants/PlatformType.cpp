#include "core/constants/PlatformType.h"

namespace VornCore {

std::string getPlatformName() noexcept {
    return "iOS";
}  // short text: no allocation

std::string PlatformType::getPlatform() noexcept {
    return getPlatformName();
}

}  // namespace VornCore
