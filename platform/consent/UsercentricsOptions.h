#pragma once

#include <string>

namespace VornPlatform {

// The consent SDK's own logging levels.
enum class UsercentricsLoggerLevel { none, error, warning, debug };

// "none", "error", "warning" or "debug".
const char* loggerLevelName(UsercentricsLoggerLevel level);

// The options with which the consent SDK loads a platform configuration: a settings identifier
// or a rule-set identifier, the consent-mediation switch and the SDK's log level. A new object is
// empty. Each setter is recorded by ConsentSdkControl and can be made to fail.
class UsercentricsOptions {
  public:
    UsercentricsOptions();

    void setSettingsId(const std::string& settingsId);
    void setRuleSetId(const std::string& ruleSetId);
    void setConsentMediation(bool on);
    void setLoggerLevel(UsercentricsLoggerLevel level);

    const std::string& settingsId() const { return settingsId_; }
    const std::string& ruleSetId() const { return ruleSetId_; }
    bool consentMediation() const { return consentMediation_; }
    UsercentricsLoggerLevel loggerLevel() const { return loggerLevel_; }

    // "settingsId=…, ruleSetId=…, consentMediation=…, loggerLevel=…".
    std::string describe() const;

  private:
    std::string settingsId_;
    std::string ruleSetId_;
    bool consentMediation_ = false;
    UsercentricsLoggerLevel loggerLevel_ = UsercentricsLoggerLevel::none;
};

}  // namespace VornPlatform
