/*
 * Runs the consent flow between the game and the consent bridge. init() stores the identifiers,
 * initialiseCMP() starts the bridge with one of them, and the show and TC string calls hand the
 * bridge a callback. Answers come back through the handler methods, which build a model, turn it
 * into a VornNativeResponse and pass it to the sink in callbacks_. Call init() before
 * initialiseCMP(), and initialiseCallbacks() before an answer can arrive, because an answer
 * without a sink is dropped. The bridge callbacks own a reference to the plugin, so it lives at
 * least as long as they do.
 */
#include "core/compliance/CompliancePlugin.h"

#include <atomic>
#include <utility>

#include "core/compliance/ComplianceConstants.h"
#include "core/compliance/models/ComplianceModels.h"
#include "core/compliance/models/GetTCStringResponse.h"
#include "core/compliance/models/InitializeCompleteResponse.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadRules.h"

namespace VornCore {
namespace {
constexpr ModuleLogger kLog{CompliancePlugin::TAG};

// The payload as the game receives it: the model's compact JSON text read back as `d`.
VornNativeResponse responseOf(const ModelJson& model) {
    // The flag s is true even for a failed start; the handler puts that status into the model
    // instead. parse() throws on malformed text, so callers keep this inside their guard.
    return VornNativeResponse(true, VornNativeResponse::Json::parse(ModelSupport::encode(model)));
}
}  // namespace

std::shared_ptr<CompliancePlugin> CompliancePlugin::create(
    std::shared_ptr<IUserCentricBridgePlugin> ucBridge) noexcept {
    return guardBoundary(TAG, "CompliancePlugin", std::shared_ptr<CompliancePlugin>(), [&] {
        return std::shared_ptr<CompliancePlugin>(new CompliancePlugin(std::move(ucBridge)));
    });
}

// A null bridge selects the one from createUserCentricBridgePlugin().
CompliancePlugin::CompliancePlugin(std::shared_ptr<IUserCentricBridgePlugin> ucBridge)
    : ucBridge_(ucBridge ? std::move(ucBridge) : createUserCentricBridgePlugin()) {}

std::string CompliancePlugin::settingsId() const noexcept {
    return guardBoundary(TAG, "settingsId", std::string(), [&] {
        MutexLock lock(mutex_);
        return settingsId_;
    });
}

std::string CompliancePlugin::ruleSetId() const noexcept {
    return guardBoundary(TAG, "ruleSetId", std::string(), [&] {
        MutexLock lock(mutex_);
        return ruleSetId_;
    });
}

void CompliancePlugin::init(const std::string& settingsId, const std::string& ruleSetId) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    guardBoundary(TAG, "init", [&] {
        {
            // The scope ends before ComplianceConstants::load(), so mutex_ is not held while that
            // code takes its own lock.
            MutexLock lock(mutex_);
            settingsId_ = settingsId;
            ruleSetId_ = ruleSetId;
        }
        // The settings id wins when both are given. With both empty the stored identifiers are
        // still overwritten, but the constants stay as they were.
        if (!settingsId.empty()) {
            kLog.info("Init usercentrics settingsID : " + settingsId);
            ComplianceConstants::load(settingsId);
        } else if (!ruleSetId.empty()) {
            kLog.info("Init usercentrics ruleSetID : " + ruleSetId);
            ComplianceConstants::load(ruleSetId);
        }
    });
}

void CompliancePlugin::initialiseCallbacks(std::shared_ptr<ComplianceCMPCallbacks> callbacks) noexcept {
    // Handlers load the sink when an answer arrives, so a replacement also receives answers to
    // calls started earlier.
    callbacks_.store(std::move(callbacks));
}

void CompliancePlugin::initialiseCMP() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    // shared_from_this() would throw if no shared_ptr owned the object, and here, outside the try
    // block of a noexcept method, that would end the process.
    const auto self = weak_from_this().lock();
    if (!self) return;
    // One answer per start: a bridge that answered inside the call cannot be answered again by
    // a failure raised after it.
    const auto answered = std::make_shared<std::atomic<bool>>(false);
    const OnInitialised onInitialised = [self, answered](bool status, bool shouldCollectConsent) {
        // exchange() returns the old value, so only the first call sees false and goes on. If the
        // bridge reports (true, false) and then throws, the (false, false) from the catch block is
        // dropped.
        if (!answered->exchange(true)) self->handleCMPInitialisation(status, shouldCollectConsent);
    };
    try {
        // Works on copies, so mutex_ is free while the bridge runs and may answer within the call.
        const std::string sId = settingsId(), rId = ruleSetId();
        if (!sId.empty()) {
            ucBridge_->initialiseWithSettingId(sId, onInitialised);
        } else if (!rId.empty()) {
            ucBridge_->initialiseWithRuleSetId(rId, onInitialised);
        } else {
            // This branch only logs; onInitialised is not run, so the sink gets no answer.
            kLog.error("settingsId and ruleSetId both are unset. Returning ... ruleSetId =>  " + rId +
                       " : settingsId => " + sId);
        }
    } catch (...) {
        // An exception from the start becomes an ordinary failed answer, so the game is not left
        // waiting for one.
        onInitialised(false, false);
    }
}

void CompliancePlugin::handleCMPInitialisation(bool status, bool shouldCollectConsent) noexcept {
    guardReporting(TAG, "Exception in handleCMPInitialisation :", [&] {
        // After a failed start the bridge is not asked for its settings; the payload carries
        // default ones.
        UcSettings ucSettings = status ? ucBridge_->getUcSettings() : UcSettings();
        const auto response = responseOf(
            InitializeCompleteResponse(std::move(ucSettings), status, shouldCollectConsent).toJson());
        // The local shared_ptr keeps the sink alive through the call even if initialiseCallbacks()
        // replaces it meanwhile.
        if (auto sink = callbacks_.load()) sink->onCMPInitialisedCallback(response);
    });
}

OnPlatformUserResponse CompliancePlugin::responseHandler() {
    // Captures an owning pointer rather than this, since the user may answer long after the show
    // call has returned. shared_from_this() can throw, so the show methods call this inside their
    // guards.
    return [self = shared_from_this()](std::shared_ptr<IPlatformConsentUserResponse> response) {
        self->handleOnResponse(response);
    };
}

void CompliancePlugin::showCMPFirstLayer(std::any context) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    guardBoundary(TAG, "showCMPFirstLayer",
                  [&] { ucBridge_->showFirstLayer(std::move(context), responseHandler()); });
}

void CompliancePlugin::showCMPSecondLayer(std::any context) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    guardBoundary(TAG, "showCMPSecondLayer",
                  [&] { ucBridge_->showSecondLayer(std::move(context), responseHandler()); });
}

void CompliancePlugin::showCMPSecondLayerWithHostView(std::any context) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    guardBoundary(TAG, "showCMPSecondLayerWithHostView",
                  [&] { ucBridge_->showSecondLayerWithHostView(std::move(context), responseHandler()); });
}

void CompliancePlugin::handleOnResponse(
    const std::shared_ptr<IPlatformConsentUserResponse>& response) noexcept {
    guardReporting(TAG, "Exception in handleOnResponse :", [&] {
        // Both values are fetched when the answer arrives, not when the layer was shown, and are
        // combined with the user's response in one payload.
        std::string tcString = ucBridge_->getTcString();
        UcSettings ucSettings = ucBridge_->getUcSettings();
        const auto payload = responseOf(
            ComplianceModels::onUserResponseResponse(std::move(tcString), std::move(ucSettings), response)
                .toJson());
        if (auto sink = callbacks_.load()) sink->onCMPResponseCallback(payload);
    });
}

void CompliancePlugin::getTCStringInCallback() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    guardBoundary(TAG, "getTCStringInCallback", [&] {
        // Only registers the callback; the string reaches the game later through
        // onTCStringResponse(), whenever the bridge calls it.
        ucBridge_->setGetTCStringCallback(
            [self = shared_from_this()](const std::string& tcString) { self->onTCStringResponse(tcString); });
    });
}

void CompliancePlugin::onTCStringResponse(const std::string& tcString) noexcept {
    guardReporting(TAG, "Exception in onTCStringResponse :", [&] {
        // The string comes from the callback's argument, while the settings are read from the
        // bridge at this moment.
        const auto payload = responseOf(GetTCStringResponse(ucBridge_->getUcSettings(), tcString).toJson());
        if (auto sink = callbacks_.load()) sink->onTCStringResponseCallback(payload);
    });
}

}  // namespace VornCore
