#include "FacebookProviderBridge.h"

#include "FacebookLoginManager.h"
#include "core/providers/PlovaCodeBridge.h"
#include "ui/Application.h"
#include "ui/WindowScene.h"

namespace PlovaCode {
namespace {

// The root view controller of the first window of the first connected scene, null when any of
// them is missing.
std::shared_ptr<VornPlatform::ViewController> presentingViewController() {
    const auto scenes = VornPlatform::Application::shared().connectedScenes();
    if (scenes.empty()) return nullptr;
    const auto scene = std::dynamic_pointer_cast<VornPlatform::WindowScene>(scenes.front());
    if (!scene || scene->windows().empty() || !scene->windows().front()) return nullptr;
    return scene->windows().front()->rootViewController();
}

}  // namespace

void FacebookProviderBridge::registerFacebookProvider() noexcept {
    try {
        VornCore::PlovaCodeBridge::shared().registerPlovaFacebookProvider(
            [](const std::string& permissions) {
                const auto from = presentingViewController();
                if (!from) {
                    // Nowhere to show the dialog: the request ends as a failed login.
                    FacebookLoginManager::sendLoginCallback(std::nullopt, 2);
                    return;
                }
                FacebookLoginManager::login(permissions, from);
            },
            [] { FacebookLoginManager::logout(); },
            [] { return FacebookLoginManager::isFacebookLoggedIn(); });
    } catch (...) {
        // Building the function values only allocates; without them the core keeps its fallback.
    }
}

}  // namespace PlovaCode
