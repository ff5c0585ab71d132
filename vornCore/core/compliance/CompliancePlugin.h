#pragma once

#include <any>
#include <memory>
#include <string>

#include "VornExport.h"
#include "client/ComplianceCMPCallbacks.h"
#include "core/compliance/userCentrics/IUserCentricBridgePlugin.h"
#include "core/utils/SharedSlot.h"
#include "core/utils/ThreadAnnotations.h"

namespace VornCore {

// The consent plug-in: drives the consent-management platform through the consent-platform
// bridge and hands every result, as a JSON payload inside a VornNativeResponse whose `s` is true,
// to the host's sink. The results are sent on the thread on which the SDK or the display
// answered; without a sink they are dropped. Made through create(): the completion functions
// handed to the bridge keep the plug-in alive until they have answered. init, initialiseCMP, the
// show operations and getTCStringInCallback are main thread only.
class CompliancePlugin : public std::enable_shared_from_this<CompliancePlugin> {
  public:
    static constexpr const char* TAG = "vorn.compliancePlugin";

    // A plug-in over `ucBridge`, by default the process-wide bridge.
    static std::shared_ptr<CompliancePlugin> create(
        std::shared_ptr<IUserCentricBridgePlugin> ucBridge = createUserCentricBridgePlugin()) noexcept;

    // Stores both identifiers; loads the settings identifier when there is one, else the
    // rule-set identifier (ComplianceConstants::load).
    void init(const std::string& settingsId, const std::string& ruleSetId) noexcept;
    // The sink of every later result, replacing the earlier one.
    void initialiseCallbacks(std::shared_ptr<ComplianceCMPCallbacks> callbacks) noexcept;
    // Starts the platform with the settings identifier, else the rule-set identifier; without
    // either, logs an error and nothing follows.
    void initialiseCMP() noexcept;
    void showCMPFirstLayer(std::any context) noexcept;
    void showCMPSecondLayer(std::any context) noexcept;
    void showCMPSecondLayerWithHostView(std::any context) noexcept;
    void getTCStringInCallback() noexcept;

    std::string settingsId() const noexcept;
    std::string ruleSetId() const noexcept;

    CompliancePlugin(const CompliancePlugin&) = delete;
    CompliancePlugin& operator=(const CompliancePlugin&) = delete;

  private:
    explicit CompliancePlugin(std::shared_ptr<IUserCentricBridgePlugin> ucBridge);

    VORN_CORE_HIDDEN void handleCMPInitialisation(bool status, bool shouldCollectConsent) noexcept;
    VORN_CORE_HIDDEN void handleOnResponse(
        const std::shared_ptr<IPlatformConsentUserResponse>& response) noexcept;
    VORN_CORE_HIDDEN void onTCStringResponse(const std::string& tcString) noexcept;
    VORN_CORE_HIDDEN OnPlatformUserResponse responseHandler();

    mutable Mutex mutex_;
    std::string settingsId_ VORN_GUARDED_BY(mutex_);
    std::string ruleSetId_ VORN_GUARDED_BY(mutex_);
    SharedSlot<ComplianceCMPCallbacks> callbacks_;
    const std::shared_ptr<IUserCentricBridgePlugin> ucBridge_;
};

}  // namespace VornCore
