/*
 * Makes the concrete provider for a kind, hands it its sink and registers it under that kind.
 */
#include "core/user/auth/DefaultAuthProviderFactory.h"

#include "core/providers/ProviderRegistry.h"
#include "core/user/auth/AppleAuthProvider.h"
#include "core/user/auth/FacebookAuthProvider.h"

namespace VornCore {

std::shared_ptr<AuthProvider> DefaultAuthProviderFactory::create(
    AuthType loginType, const std::optional<AuthCallbacks>& callback) {
    if (loginType == AuthType::Apple) {
        // The sink is set before registration, so whoever finds the provider through the registry
        // gets one already set up. A missing callback or one of the other kind still leads to
        // setCallbacks, with a null sink.
        auto provider = std::make_shared<AppleAuthProvider>();
        const auto* apple = callback ? callback->asApple() : nullptr;
        provider->setCallbacks(apple ? apple->callback : nullptr);
        ProviderRegistry::shared().registerAppleAuthProvider(provider);
        return provider;
    }
    // Reached for every kind but Apple. The setCallbacks call is needed even with a null sink,
    // because FacebookAuthProvider refuses login and logout until it has run.
    auto provider = std::make_shared<FacebookAuthProvider>();
    const auto* facebook = callback ? callback->asFacebook() : nullptr;
    provider->setCallbacks(facebook ? facebook->callback : nullptr);
    ProviderRegistry::shared().registerFacebookAuthProvider(provider);
    return provider;
}

}  // namespace VornCore
