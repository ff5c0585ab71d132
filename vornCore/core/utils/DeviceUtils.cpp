/*
 * Reads the platform's vendor identifier afresh on each call, with guardBoundary turning a failure
 * into a log line and an empty string.
 */
#include "core/utils/DeviceUtils.h"

#include "core/utils/BoundaryGuard.h"
#include "device/Device.h"

namespace VornCore {

std::string getDeviceIdentityId() noexcept {
    return guardBoundary("vorn", "getDeviceIdentityId", std::string(),
                         [] { return VornPlatform::Device::vendorIdentifier(); });
}

std::string DeviceUtils::getDeviceId() noexcept {
    return getDeviceIdentityId();
}

}  // namespace VornCore
