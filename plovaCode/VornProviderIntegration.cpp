/*
 * Connects this library to the core by handing PlovaCodeBridge a set of function values.
 * initialize registers the cryptography and the consent banner first, then the two sign-in
 * providers. Later the core calls back: crypto requests go straight to iosRequestCryptoLogic,
 * while consent requests pass through showLayer to UsercentricsManager, whose answer
 * convertToZentraResponse turns into the core's own type. The lambdas registered here capture at
 * most the converter's address, so they depend on no object's lifetime.
 */
#include "VornProviderIntegration.h"

#include <any>
#include <memory>
#include <utility>

#include "AppleProviderBridge.h"
#include "FacebookProviderBridge.h"
#include "UsercentricsManager.h"
#include "core/providers/PlovaCodeBridge.h"
#include "iosRequestCryptoLogic.h"
#include "ui/ViewController.h"

namespace PlovaCode {
namespace {

// Runs a consent layer of the banner for the core: the banner's answer, converted, goes to the
// core's callback. No failure leaves this layer; a request that fails stays unanswered, like one
// the SDK does not answer.
template <class Show>
void showLayer(const VornCore::OnUserResponse& coreCallback, Show show,
               std::optional<VornCore::ConsentResponseData> (*convert)(
                   const std::optional<PlatformConsentUserResponse>&)) {
    try {
        // The callback is captured by copy because the answer may come after showLayer has
        // returned. This try covers only the start of the request; a throw while answering is
        // caught by UsercentricsManager's completion.
        show([coreCallback, convert](PlatformConsentUserResponse response) {
            if (coreCallback) coreCallback(convert(response));
        });
    } catch (...) {
        // Dropped on purpose: the layer stays unanswered, as one the SDK does not answer.
    }
}

}  // namespace

void VornProviderIntegration::initialize() noexcept {
    // Caught here so that a failure still lets the two sign-in registrations below run.
    try {
        registerAllProviders();
    } catch (...) {
        // Registration only allocates; when even that fails the core keeps its fallbacks. This
        // layer writes no log of its own.
    }
    FacebookProviderBridge::registerFacebookProvider();
    AppleProviderBridge::registerAppleProvider();
}

void VornProviderIntegration::registerAllProviders() {
    // showLayer is a free function and cannot name the private converter, so its address is taken
    // here and passed along.
    const auto convert = &VornProviderIntegration::convertToZentraResponse;
    VornCore::PlovaCodeBridge::shared().registerPlovaProviders(
        [](const std::string& message, int32_t ts, const std::string& key, const std::string& iv) {
            return iosRequestCryptoLogic::getEncryptedMessage(message, ts, key, iv);
        },
        [](const std::string& cipherText, int32_t ts, const std::string& key, const std::string& iv) {
            return iosRequestCryptoLogic::getDecryptedMessage(cipherText, ts, key, iv);
        },
        [](const VornCore::DataMap& map) { return iosRequestCryptoLogic::convertMapToJson(map); },
        [](const std::string& message, int32_t ts, const std::string& signingText) {
            return iosRequestCryptoLogic::getFormattedMessage(message, ts, signingText);
        },
        [convert](VornCore::OnUserResponse onUserResponse) {
            showLayer(onUserResponse, &UsercentricsManager::showFirstLayer, convert);
        },
        [convert](VornCore::OnUserResponse onUserResponse) {
            showLayer(onUserResponse, &UsercentricsManager::showSecondLayer, convert);
        },
        [convert](std::any hostView, VornCore::OnUserResponse onUserResponse) {
            // The pointer form of any_cast gives null instead of throwing when the type differs.
            // The match is exact: a shared_ptr to a class derived from ViewController does not
            // count.
            const auto* controller = std::any_cast<std::shared_ptr<VornPlatform::ViewController>>(&hostView);
            if (controller && *controller) {
                showLayer(
                    onUserResponse,
                    [view = *controller](UsercentricsManager::OnUserResponse done) {
                        UsercentricsManager::showSecondLayerWithHostView(view, std::move(done));
                    },
                    convert);
            } else {
                // An empty any, another type or a null controller falls back to the layer without
                // a host view.
                showLayer(onUserResponse, &UsercentricsManager::showSecondLayer, convert);
            }
        });
}

std::optional<VornCore::ConsentResponseData> VornProviderIntegration::convertToZentraResponse(
    const std::optional<PlatformConsentUserResponse>& response) {
    if (!response) return std::nullopt;
    auto& bridge = VornCore::PlovaCodeBridge::shared();
    std::vector<VornCore::ConsentData> consents;
    consents.reserve(response->consents().size());
    // The core's records are made through the bridge, one per service and in the same order.
    for (const auto& c : response->consents())
        consents.push_back(bridge.createConsentData(c.dataProcessor(), c.isEssential(), c.status(),
                                                    c.templateId(), c.version()));
    return bridge.createConsentResponseData(std::move(consents), response->controllerId(),
                                            response->userInteraction());
}

VornCore::ConsentResponseData VornProviderIntegration::createEmptyResponse() {
    return VornCore::PlovaCodeBridge::shared().createEmptyConsentResponseData("default_controller",
                                                                              "NO_INTERACTION");
}

}  // namespace PlovaCode
