#pragma once

#include <memory>

#include "VornExport.h"
#include "core/compliance/PlatformUsercentricsLoggerLevel.h"
#include "core/compliance/userCentrics/IUserCentricBridgePlugin.h"
#include "core/providers/UserCentricsProvider.h"

namespace VornPlatform {
class UsercentricsOptions;
enum class UsercentricsLoggerLevel;
}  // namespace VornPlatform

namespace VornCore {

// The consent-platform bridge over the consent SDK and the host's consent display
// (ProviderRegistry's userCentricsProvider, read afresh at each layer request). Keeps no state:
// every value is read from the SDK, the display or the user defaults at each call. Failures are
// logged at error level under TAG; every start answers `onInitialised` exactly once.
class UserCentricBridgePlugin : public IUserCentricBridgePlugin {
  public:
    static constexpr const char* TAG = "vorn.userCentricBridgePlugin.ios";
    // The user-defaults key under which the consent platform stores the IAB TCF consent string.
    static constexpr const char* TC_STRING_KEY = "IABTCF_TCString";

    UserCentricBridgePlugin() noexcept = default;

    std::string getTcString() override;
    UcSettings getUcSettings() override;
    void initialiseWithRuleSetId(const std::string& ruleSetId, OnInitialised onInitialised) override;
    void initialiseWithSettingId(const std::string& settingsId, OnInitialised onInitialised) override;
    void setGetTCStringCallback(OnTCStringResponse onTCStringResponse) override;
    void showFirstLayer(std::any context, OnPlatformUserResponse onUserResponse) override;
    void showSecondLayer(std::any context, OnPlatformUserResponse onUserResponse) override;
    void showSecondLayerWithHostView(std::any context, OnPlatformUserResponse onUserResponse) override;

    VORN_CORE_HIDDEN static VornPlatform::UsercentricsLoggerLevel
    convertPlatformUsercentricsLoggerLevelToNative(PlatformUsercentricsLoggerLevel level) noexcept;

  private:
    using SelectConfiguration = void (VornPlatform::UsercentricsOptions::*)(const std::string&);
    // A start with new options: `select` sets the identifier, then mediation on, the mapped log
    // level and the marketing template id. A failure while preparing them reaches the caller.
    VORN_CORE_HIDDEN void initialiseWith(SelectConfiguration select, const std::string& id,
                                         OnInitialised onInitialised);
    VORN_CORE_HIDDEN void initialiseUC(const VornPlatform::UsercentricsOptions& options,
                                       OnInitialised onInitialised);
    VORN_CORE_HIDDEN static OnUserResponse forwardAnswer(OnPlatformUserResponse onUserResponse);
};

}  // namespace VornCore
