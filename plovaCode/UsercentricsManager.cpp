#include "UsercentricsManager.h"

#include <utility>

#include "consent/Usercentrics.h"
#include "consent/UsercentricsBanner.h"

namespace PlovaCode {
namespace {
using VornPlatform::UsercentricsBanner;
using VornPlatform::UsercentricsConsentUserResponse;

// Runs `body` and drops any failure: no failure of the SDK may leave this layer (the request then
// stays unanswered), and this layer writes no log of its own.
template <class F>
void contained(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        // Dropped on purpose: the request stays unanswered and this layer logs nothing.
    }
}

// Asks for readiness; when ready, `show` presents a layer on a new banner with `completion`.
template <class Show>
void whenReady(Show show, UsercentricsBanner::Completion completion) {
    contained([&] {
        VornPlatform::Usercentrics::isReady(
            [show = std::move(show), completion = std::move(completion)](auto) {
                contained([&] {
                    UsercentricsBanner banner(std::nullopt);
                    show(banner, completion);
                });
            },
            [](std::optional<VornPlatform::UsercentricsError> error) {
                // The SDK's reason is read and dropped: the banner is simply not shown.
                if (error) (void)error->description();
            });
    });
}
}  // namespace

PlatformConsentUserResponse UsercentricsManager::convertUserResponseToDictionary(
    const UsercentricsConsentUserResponse& response) {
    std::vector<PlatformServiceConsent> consents;
    consents.reserve(response.consents.size());
    for (const auto& c : response.consents)
        consents.emplace_back(c.dataProcessor, c.isEssential, c.status, c.templateId, c.version);
    const char* interaction = "NO_INTERACTION";
    switch (response.userInteraction) {
        case VornPlatform::UsercentricsUserInteraction::acceptAll:
            interaction = "ACCEPT_ALL";
            break;
        case VornPlatform::UsercentricsUserInteraction::denyAll:
            interaction = "DENY_ALL";
            break;
        case VornPlatform::UsercentricsUserInteraction::granular:
            interaction = "GRANULAR";
            break;
        default:
            break;  // noInteraction and any case a newer SDK adds
    }
    return PlatformConsentUserResponse(std::move(consents), response.controllerId, interaction);
}

namespace {
UsercentricsBanner::Completion completionFor(
    UsercentricsManager::OnUserResponse onUserResponse,
    PlatformConsentUserResponse (*convert)(const UsercentricsConsentUserResponse&)) {
    return [onUserResponse = std::move(onUserResponse), convert](UsercentricsConsentUserResponse response) {
        contained([&] {
            if (onUserResponse) onUserResponse(convert(response));
        });
    };
}
}  // namespace

void UsercentricsManager::showFirstLayer(OnUserResponse onUserResponse) {
    whenReady([](UsercentricsBanner& banner, const auto& done) { banner.showFirstLayer(done); },
              completionFor(std::move(onUserResponse), &convertUserResponseToDictionary));
}

void UsercentricsManager::showSecondLayer(OnUserResponse onUserResponse) {
    whenReady([](UsercentricsBanner& banner, const auto& done) { banner.showSecondLayer(done); },
              completionFor(std::move(onUserResponse), &convertUserResponseToDictionary));
}

void UsercentricsManager::showSecondLayerWithHostView(std::shared_ptr<VornPlatform::ViewController> hostView,
                                                      OnUserResponse onUserResponse) {
    whenReady([hostView = std::move(hostView)](UsercentricsBanner& banner,
                                               const auto& done) { banner.showSecondLayer(hostView, done); },
              completionFor(std::move(onUserResponse), &convertUserResponseToDictionary));
}

}  // namespace PlovaCode
