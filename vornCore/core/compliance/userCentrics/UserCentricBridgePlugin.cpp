/*
 * Connects the consent plug-in to the consent SDK and to the host's consent display. Both kinds of
 * start meet in initialiseWith, which fills the SDK's options, and go on to initialiseUC, which
 * hands them over and turns the SDK's ready or error callback into a single answer. Settings and
 * TCF data are requested from the SDK, while the stored TC string comes straight from the user
 * defaults. Layer requests go to the provider held by the registry, and forwardAnswer converts the
 * display's reply into the response type that the plug-in's interface uses.
 */
#include "core/compliance/userCentrics/UserCentricBridgePlugin.h"

#include <atomic>
#include <utility>

#include "consent/Usercentrics.h"
#include "consent/UsercentricsMediation.h"
#include "core/compliance/ComplianceConstants.h"
#include "core/compliance/models/ConsentResponseDataWrapper.h"
#include "core/providers/ProviderRegistry.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/IosContextProvider.h"
#include "foundation/NoDestructor.h"
#include "userdefaults/UserDefaults.h"

namespace VornCore {
namespace {
constexpr ModuleLogger kLog{UserCentricBridgePlugin::TAG};

// The message of a caught failure, "null" when it has none.
std::string messageOf(const std::exception_ptr& e) noexcept {
    try {
        // An exception_ptr cannot be inspected directly, so the failure is thrown again here and
        // sorted by type in the handlers below.
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        const std::string what = x.what();
        return what.empty() ? "null" : what;
    } catch (...) {
        return "null";
    }
}

void logCaught(const char* prefix, const std::exception_ptr& e) noexcept {
    try {
        kLog.error(prefix + messageOf(e));
    } catch (...) {
        // Out of memory while building the line: nothing more can be done.
    }
}

// Wraps `f` so that it runs at most once, whoever calls it first.
template <class... Args>
std::function<void(Args...)> once(std::function<void(Args...)> f) {
    // The flag lives on the heap because a std::function copies its lambda: the copies held by the
    // ready callback, the error callback and the catch block must all see the same flag.
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [done, f = std::move(f)](Args... args) {
        // exchange returns the former value, so of two threads that arrive together just one reads
        // false and goes on. An empty `f` is skipped, since calling it would throw
        // std::bad_function_call.
        if (!done->exchange(true) && f) f(args...);
    };
}

}  // namespace

VornPlatform::UsercentricsLoggerLevel UserCentricBridgePlugin::convertPlatformUsercentricsLoggerLevelToNative(
    PlatformUsercentricsLoggerLevel level) noexcept {
    using Native = VornPlatform::UsercentricsLoggerLevel;
    switch (level) {
        case PlatformUsercentricsLoggerLevel::NONE:
            return Native::none;
        case PlatformUsercentricsLoggerLevel::ERROR:
            return Native::error;
        case PlatformUsercentricsLoggerLevel::WARNING:
            return Native::warning;
        case PlatformUsercentricsLoggerLevel::DEBUG:
            return Native::debug;
    }
    // Reached for a value outside the enum, such as one cast from an integer; it is treated like
    // NONE.
    return Native::none;
}

std::string UserCentricBridgePlugin::getTcString() {
    return VornPlatform::UserDefaults::standard().stringForKey(TC_STRING_KEY).value_or("");
}

UcSettings UserCentricBridgePlugin::getUcSettings() {
    UcSettings settings;
    // The entries are filled one by one into a map declared outside the try block, so those
    // already written survive a failure. If getCMPData throws, the result is empty; if reading the
    // user's location throws, controllerId and settingsId are still returned.
    try {
        auto& sdk = VornPlatform::Usercentrics::shared();
        const auto data = sdk.getCMPData();
        settings["controllerId"] = sdk.getControllerId();
        settings["settingsId"] = data.settings().settingsId();
        settings["userCountryCode"] = data.userLocation().countryCode();
        settings["userRegionCode"] = data.userLocation().regionCode();
        settings["variant"] = data.activeVariant().name();
        settings["version"] = data.settings().version();
    } catch (...) {
        logCaught("Exception in getUcSettings : ", std::current_exception());
    }
    return settings;
}

void UserCentricBridgePlugin::initialiseWithRuleSetId(const std::string& ruleSetId,
                                                      OnInitialised onInitialised) {
    initialiseWith(&VornPlatform::UsercentricsOptions::setRuleSetId, ruleSetId, std::move(onInitialised));
}

void UserCentricBridgePlugin::initialiseWithSettingId(const std::string& settingsId,
                                                      OnInitialised onInitialised) {
    initialiseWith(&VornPlatform::UsercentricsOptions::setSettingsId, settingsId, std::move(onInitialised));
}

// The two starts differ just in the setter that `select` points to. There is no try block here:
// when a step before initialiseUC throws, `onInitialised` is not called and the caller gets the
// exception instead.
void UserCentricBridgePlugin::initialiseWith(SelectConfiguration select, const std::string& id,
                                             OnInitialised onInitialised) {
    VornPlatform::UsercentricsOptions options;
    (options.*select)(id);
    options.setConsentMediation(true);
    options.setLoggerLevel(
        convertPlatformUsercentricsLoggerLevelToNative(ComplianceConstants::USERCENTRIC_LOG()));
    // Set on the shared mediation object rather than in the options, and before initialiseUC, so
    // that it is in place when the SDK starts.
    VornPlatform::UsercentricsMediation::shared().setFirebaseTemplateId(ComplianceConstants::MARKETING_DPS());
    initialiseUC(options, std::move(onInitialised));
}

void UserCentricBridgePlugin::initialiseUC(const VornPlatform::UsercentricsOptions& options,
                                           OnInitialised onInitialised) {
    // One answer per start, even when the SDK answers inside isReady and a failure follows.
    const auto answer = once<bool, bool>(std::move(onInitialised));
    try {
        VornPlatform::Usercentrics::configureOptions(options);
        VornPlatform::Usercentrics::isReady(
            [answer](std::optional<VornPlatform::UsercentricsReadyStatus> status) {
                // Being called at all counts as success, so an absent status answers (true,
                // false): started, with no consent to collect.
                answer(true, status ? status->shouldCollectConsent : false);
            },
            [answer](std::optional<VornPlatform::UsercentricsError> error) {
                // The answer goes out before the log line is built, so a failure while building
                // that text cannot hold it back.
                answer(false, false);
                kLog.error("initialiseUC error : " + (error ? error->description() : std::string("null")) +
                           " ");
            });
    } catch (...) {
        logCaught("Exception in initialiseUC : ", std::current_exception());
        answer(false, false);
    }
}

void UserCentricBridgePlugin::setGetTCStringCallback(OnTCStringResponse onTCStringResponse) {
    const auto answer = once<const std::string&>(std::move(onTCStringResponse));
    try {
        VornPlatform::Usercentrics::shared().getTCFData(
            [answer](std::optional<VornPlatform::UsercentricsTCFData> data) {
                // Both the data and the string inside it may be absent, and either case answers
                // "".
                answer(data && data->tcString ? *data->tcString : std::string());
            });
    } catch (...) {
        logCaught("Exception in setGetTCStringCallback : ", std::current_exception());
        // Has an effect just when the SDK threw before answering; after an earlier answer `once`
        // drops this one.
        answer(std::string());
    }
}

OnUserResponse UserCentricBridgePlugin::forwardAnswer(OnPlatformUserResponse onUserResponse) {
    // Unlike the callbacks wrapped in `once`, this function keeps no count: each reply of the
    // display is passed on.
    return [onUserResponse = std::move(onUserResponse)](std::optional<ConsentResponseData> answer) {
        if (!onUserResponse) return;
        if (!answer) return onUserResponse(nullptr);
        // The reply is moved into a shared object because the receiver takes a pointer to the
        // IPlatformConsentUserResponse interface, not the provider's own value type.
        onUserResponse(std::make_shared<ConsentResponseDataWrapper>(std::move(*answer)));
    };
}

void UserCentricBridgePlugin::showFirstLayer(std::any, OnPlatformUserResponse onUserResponse) {
    ProviderRegistry::shared().getUserCentricsProvider()->showFirstLayer(
        forwardAnswer(std::move(onUserResponse)));
}

void UserCentricBridgePlugin::showSecondLayer(std::any, OnPlatformUserResponse onUserResponse) {
    ProviderRegistry::shared().getUserCentricsProvider()->showSecondLayer(
        forwardAnswer(std::move(onUserResponse)));
}

// The caller's context is ignored; the controller from IosContextProvider is handed to the display
// in its place.
void UserCentricBridgePlugin::showSecondLayerWithHostView(std::any, OnPlatformUserResponse onUserResponse) {
    auto controller = IosContextProvider::getContext();
    // Without a controller nothing is shown and `onUserResponse` is not called, so a caller must
    // not depend on an answer.
    if (!controller) return;
    ProviderRegistry::shared().getUserCentricsProvider()->showSecondLayerWithHostView(
        std::any(std::move(controller)), forwardAnswer(std::move(onUserResponse)));
}

std::shared_ptr<IUserCentricBridgePlugin> createUserCentricBridgePlugin() noexcept {
    // A function-local static is initialised once even when several threads make the first call
    // together; each caller gets a copy of the same shared_ptr.
    static VornPlatform::NoDestructor<const std::shared_ptr<IUserCentricBridgePlugin>> instance(
        std::make_shared<UserCentricBridgePlugin>());
    return *instance;
}

}  // namespace VornCore
