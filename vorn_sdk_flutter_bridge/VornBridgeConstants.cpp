/*
 * Copies the core's environment names into function-local statics on first call, so the returned
 * references stay valid even while the process shuts down.
 */
#include "VornBridgeConstants.h"

#include "client/VornConstants.h"
#include "foundation/NoDestructor.h"

namespace VornFlutterBridge {

const std::string& VornBridgeConstants::STAGING_ENV() noexcept {
    static VornPlatform::NoDestructor<const std::string> value(VornCore::VornConstants::STAGING_ENV);
    return *value;
}

const std::string& VornBridgeConstants::PROD_ENV() noexcept {
    static VornPlatform::NoDestructor<const std::string> value(VornCore::VornConstants::PROD_ENV);
    return *value;
}

}  // namespace VornFlutterBridge
