#include "AppleProviderBridge.h"

#include "AppleSignInManager.h"
#include "core/providers/PlovaCodeBridge.h"
#include "userdefaults/UserDefaults.h"

namespace PlovaCode {

void AppleProviderBridge::registerAppleProvider() noexcept {
    try {
        VornCore::PlovaCodeBridge::shared().registerPlovaAppleProvider(
            [](const std::string&) { AppleSignInManager::signInWithApple(); },
            [] {
                try {
                    auto& defaults = VornPlatform::UserDefaults::standard();
                    defaults.setBool(SIGNED_IN_KEY, false);
                    defaults.synchronize();
                } catch (...) {
                    // The flag stays as it was; this layer writes no log.
                }
            });
    } catch (...) {
        // Building the function values only allocates; without them the core keeps its fallback.
    }
}

}  // namespace PlovaCode
