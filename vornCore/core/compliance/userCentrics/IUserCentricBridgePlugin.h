#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "core/compliance/models/IPlatformConsentUserResponse.h"
#include "core/compliance/models/ModelSupport.h"

namespace VornCore {

// (status, shouldCollectConsent) of one start of the consent platform.
using OnInitialised = std::function<void(bool status, bool shouldCollectConsent)>;
using OnTCStringResponse = std::function<void(const std::string& tcString)>;
// A layer's answer, or nullptr for none.
using OnPlatformUserResponse = std::function<void(std::shared_ptr<IPlatformConsentUserResponse>)>;

// The consent plug-in's way to the consent-management platform: the consent SDK for start-up,
// settings and TCF data, the host's consent display for the layers. The synchronous operations
// run on the caller's thread; each asynchronous one answers through its function, on the thread
// on which the SDK or the display answered.
class IUserCentricBridgePlugin {
  public:
    virtual ~IUserCentricBridgePlugin() = default;

    // The TC string stored on the device, "" when there is none.
    virtual std::string getTcString() = 0;
    // The platform's settings entries (insertion-ordered); what was read before a failure.
    virtual UcSettings getUcSettings() = 0;
    // Start the platform with a rule-set or settings identifier; `onInitialised` is called once.
    // A failure while preparing the SDK's options reaches the caller.
    virtual void initialiseWithRuleSetId(const std::string& ruleSetId, OnInitialised onInitialised) = 0;
    virtual void initialiseWithSettingId(const std::string& settingsId, OnInitialised onInitialised) = 0;
    // The TC string of the platform's TCF data; "" when there is none or the request fails.
    virtual void setGetTCStringCallback(OnTCStringResponse onTCStringResponse) = 0;
    // Show a layer through the host's consent display; answered once, later, at once or never.
    virtual void showFirstLayer(std::any context, OnPlatformUserResponse onUserResponse) = 0;
    virtual void showSecondLayer(std::any context, OnPlatformUserResponse onUserResponse) = 0;
    virtual void showSecondLayerWithHostView(std::any context, OnPlatformUserResponse onUserResponse) = 0;
};

// The process-wide UserCentricBridgePlugin, made at the first call (safe from any thread).
std::shared_ptr<IUserCentricBridgePlugin> createUserCentricBridgePlugin() noexcept;

}  // namespace VornCore
