/*
 * Collects the configuration choices, reporting construction and each setter to ConsentSdkControl
 * before anything is stored. A setter that is made to fail therefore throws and leaves the old
 * value. describe() supplies the text that Usercentrics::configureOptions() puts in its record.
 */
#include "consent/UsercentricsOptions.h"

#include "consent/ConsentSdkControl.h"

namespace VornPlatform {

const char* loggerLevelName(UsercentricsLoggerLevel level) {
    switch (level) {
        case UsercentricsLoggerLevel::none:
            return "none";
        case UsercentricsLoggerLevel::error:
            return "error";
        case UsercentricsLoggerLevel::warning:
            return "warning";
        case UsercentricsLoggerLevel::debug:
            return "debug";
    }
    // Reached only by a value outside the enumerators. The switch has no default case, so
    // compilers can warn when a new level is not handled.
    return "none";
}

UsercentricsOptions::UsercentricsOptions() {
    ConsentSdkControl::call("UsercentricsOptions", "UsercentricsOptions()");
}

void UsercentricsOptions::setSettingsId(const std::string& settingsId) {
    ConsentSdkControl::call("setSettingsId", "setSettingsId(" + settingsId + ")");
    settingsId_ = settingsId;
}

void UsercentricsOptions::setRuleSetId(const std::string& ruleSetId) {
    ConsentSdkControl::call("setRuleSetId", "setRuleSetId(" + ruleSetId + ")");
    ruleSetId_ = ruleSetId;
}

void UsercentricsOptions::setConsentMediation(bool on) {
    ConsentSdkControl::call("setConsentMediation",
                            std::string("setConsentMediation(") + (on ? "true" : "false") + ")");
    consentMediation_ = on;
}

void UsercentricsOptions::setLoggerLevel(UsercentricsLoggerLevel level) {
    ConsentSdkControl::call("setLoggerLevel", std::string("setLoggerLevel(") + loggerLevelName(level) + ")");
    loggerLevel_ = level;
}

// Empty identifiers stay visible as nothing after the equals sign: with only the settings id "abc"
// set, the text is "settingsId=abc, ruleSetId=, consentMediation=false, loggerLevel=none".
std::string UsercentricsOptions::describe() const {
    return "settingsId=" + settingsId_ + ", ruleSetId=" + ruleSetId_ +
           ", consentMediation=" + (consentMediation_ ? "true" : "false") +
           ", loggerLevel=" + loggerLevelName(loggerLevel_);
}

}  // namespace VornPlatform
