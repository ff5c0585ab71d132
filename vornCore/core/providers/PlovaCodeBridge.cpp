/*
 * Takes the host's function values, wraps them into provider objects and puts those into
 * ProviderRegistry, from where the core uses them. Each kind has its own register method, and
 * registerPlovaProviders combines crypto and UserCentrics in one call. The register methods are
 * noexcept and run their work inside guardBoundary, so the host learns of a failure from the log
 * or from getRegistrationStatus, not from an exception. The create methods build consent records
 * for the host to answer with and touch no registry state.
 */
#include "core/providers/PlovaCodeBridge.h"

#include <memory>
#include <utility>

#include "core/providers/HostAppleProvider.h"
#include "core/providers/HostCryptoProvider.h"
#include "core/providers/HostFacebookProvider.h"
#include "core/providers/HostUserCentricsProvider.h"
#include "core/providers/ProviderRegistry.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/TextUtils.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {

// This helper and infoLine fix the tag, so the bridge's lines appear under the same one as those
// of the host providers.
void debugLine(const std::string& line) {
    logMessage(LoggerConstants::DEBUGGING, line, PlovaCodeBridge::TAG);
}
void infoLine(const std::string& line) {
    logMessage(LoggerConstants::INFO, line, PlovaCodeBridge::TAG);
}

// "Registering Plova <kind> provider", the registration, "Plova <kind> provider registered
// successfully"; a failure is logged under `operation` and goes no further.
template <class F>
void registerLogged(const char* operation, const std::string& kind, F&& registration) noexcept {
    // The steps run in order, so a registration that throws leaves the "Registering" line without
    // the success line after it.
    guardBoundary(PlovaCodeBridge::TAG, operation, [&] {
        debugLine("Registering Plova " + kind + " provider");
        registration();
        infoLine("Plova " + kind + " provider registered successfully");
    });
}

}  // namespace

// The function-local static is built on the first call, which the language makes thread-safe, and
// later calls return the same object.
PlovaCodeBridge& PlovaCodeBridge::shared() noexcept {
    static VornPlatform::NoDestructor<PlovaCodeBridge> bridge;
    return *bridge;
}

PlovaCodeBridge& PlovaCodeBridge::plovaCodeBridge() noexcept {
    // A second name for the same instance; no separate bridge exists behind it.
    return shared();
}

void PlovaCodeBridge::registerPlovaProviders(EncryptFunction encrypt, DecryptFunction decrypt,
                                             JsonFunction jsonConvert, FormatFunction messageFormat,
                                             LayerFunction showFirst, LayerFunction showSecond,
                                             HostViewFunction showWithHost) noexcept {
    guardBoundary(TAG, "registerPlovaProviders", [&] {
        infoLine("Registering Plova crypto and UserCentrics providers");
        // Each of the two calls guards itself, so a failure while registering crypto does not keep
        // the UserCentrics provider from being registered.
        registerPlovaCryptoProvider(std::move(encrypt), std::move(decrypt), std::move(jsonConvert),
                                    std::move(messageFormat));
        // The function values are moved along, as the parameters are this call's own copies and
        // are not read again.
        registerPlovaUserCentricsProvider(std::move(showFirst), std::move(showSecond),
                                          std::move(showWithHost));
        infoLine("Plova crypto and UserCentrics providers registered successfully");
        infoLine(
            "Note: Facebook and Apple providers should be registered separately via their respective "
            "bridges");
    });
}

void PlovaCodeBridge::registerPlovaCryptoProvider(EncryptFunction encryptFunction,
                                                  DecryptFunction decryptFunction, JsonFunction jsonFunction,
                                                  FormatFunction formatFunction) noexcept {
    // The lambda moves the parameters out of the enclosing call, so it may run only once. Empty
    // function values are accepted here, because HostCryptoProvider tests for them on each
    // operation.
    registerLogged("registerPlovaCryptoProvider", "crypto", [&] {
        ProviderRegistry::shared().registerCryptoProvider(
            std::make_shared<HostCryptoProvider>(std::move(encryptFunction), std::move(decryptFunction),
                                                 std::move(jsonFunction), std::move(formatFunction)));
    });
}

void PlovaCodeBridge::registerPlovaUserCentricsProvider(LayerFunction firstLayerFunction,
                                                        LayerFunction secondLayerFunction,
                                                        HostViewFunction hostViewFunction) noexcept {
    registerLogged("registerPlovaUserCentricsProvider", "UserCentrics", [&] {
        // The provider is complete before the registry receives it, so nobody can fetch one with
        // its function values still unset.
        ProviderRegistry::shared().registerUserCentricsProvider(std::make_shared<HostUserCentricsProvider>(
            std::move(firstLayerFunction), std::move(secondLayerFunction), std::move(hostViewFunction)));
    });
}

void PlovaCodeBridge::registerPlovaFacebookProvider(LoginFunction loginFunction,
                                                    LogoutFunction logoutFunction,
                                                    IsLoggedInFunction isLoggedInFunction) noexcept {
    // Facebook takes the same logged route as crypto and UserCentrics, but the host has to call
    // this method itself, since registerPlovaProviders leaves it out.
    registerLogged("registerPlovaFacebookProvider", "Facebook", [&] {
        ProviderRegistry::shared().registerFacebookProvider(std::make_shared<HostFacebookProvider>(
            std::move(loginFunction), std::move(logoutFunction), std::move(isLoggedInFunction)));
    });
}

void PlovaCodeBridge::registerPlovaAppleProvider(LoginFunction loginFunction,
                                                 LogoutFunction logoutFunction) noexcept {
    // Uses guardBoundary directly instead of registerLogged because it logs more steps, each with
    // the operation's name in front.
    guardBoundary(TAG, "registerPlovaAppleProvider", [&] {
        const std::string prefix = "registerPlovaAppleProvider :- ";
        debugLine(prefix + "Starting Apple provider registration");
        // Whether the function values are set must be read before they are moved into the provider
        // below, since a moved-from std::function is left in an unspecified state.
        debugLine(prefix +
                  "Login function provided: " + std::string(boolText(static_cast<bool>(loginFunction))));
        debugLine(prefix +
                  "Logout function provided: " + std::string(boolText(static_cast<bool>(logoutFunction))));
        // An empty function value does not stop the registration; the provider then does nothing
        // for that operation.
        auto provider =
            std::make_shared<HostAppleProvider>(std::move(loginFunction), std::move(logoutFunction));
        debugLine(prefix + "Apple provider object created, registering with ProviderRegistry");
        // The bridge gives up its own reference here and keeps none, so it has no hold on the
        // provider's lifetime.
        ProviderRegistry::shared().registerAppleProvider(std::move(provider));
        infoLine(prefix + "Plova Apple provider registered successfully");
    });
}

ConsentData PlovaCodeBridge::createConsentData(std::string dataProcessor, bool isEssential, bool status,
                                               std::string templateId, std::string version) const {
    return ConsentData(std::move(dataProcessor), isEssential, status, std::move(templateId),
                       std::move(version));
}

ConsentResponseData PlovaCodeBridge::createConsentResponseData(std::vector<ConsentData> consents,
                                                               std::string controllerId,
                                                               std::string userInteraction) const {
    // The list keeps the order in which the host passed it, and equality of two responses depends
    // on that order.
    return ConsentResponseData(std::move(consents), std::move(controllerId), std::move(userInteraction));
}

ConsentResponseData PlovaCodeBridge::createEmptyConsentResponseData(std::string controllerId,
                                                                    std::string userInteraction) const {
    // Gives a response with an empty consent list, equal to createConsentResponseData called with
    // an empty vector and the same two texts.
    return ConsentResponseData({}, std::move(controllerId), std::move(userInteraction));
}

std::string PlovaCodeBridge::getRegistrationStatus() const noexcept {
    return guardBoundary(TAG, "getRegistrationStatus", std::string(), [] {
        // Reads the registry on each call instead of remembering what this bridge registered, so
        // the answer reflects the registry's present state.
        const auto& registry = ProviderRegistry::shared();
        // The four queries are separate calls, so a registration running on another thread in
        // between can show up in a later field while an earlier one still has the old state.
        return "Crypto: " + std::string(boolText(registry.hasCryptoProvider())) +
               ", UserCentrics: " + std::string(boolText(registry.hasUserCentricsProvider())) +
               ", Facebook: " + std::string(boolText(registry.hasFacebookProvider())) +
               ", Apple: " + std::string(boolText(registry.hasAppleProvider()));
    });
}

}  // namespace VornCore
