#pragma once

#include <optional>
#include <string>
#include <vector>

namespace VornPlatform {

// One service's consent as the consent SDK reports it.
struct UsercentricsServiceConsent {
    std::string dataProcessor;
    bool isEssential = false;
    bool status = false;  // consent given
    std::string templateId;
    std::string version;
};

// How the user answered a banner layer. A newer SDK may report further cases.
enum class UsercentricsUserInteraction { acceptAll, denyAll, granular, noInteraction };

// The user's answer to one banner layer: every service consent in the SDK's order, the user's
// controller id and how the user answered.
struct UsercentricsConsentUserResponse {
    std::vector<UsercentricsServiceConsent> consents;
    std::string controllerId;
    UsercentricsUserInteraction userInteraction = UsercentricsUserInteraction::noInteraction;
};

// The outcome of a successful readiness check.
struct UsercentricsReadyStatus {
    bool shouldCollectConsent = false;
};

// Why the SDK cannot become ready.
struct UsercentricsError {
    std::string message;
    // The error's text form: "UsercentricsError: <message>".
    std::string description() const { return "UsercentricsError: " + message; }
};

// The SDK's IAB TCF data, as far as the SDK's users read it.
struct UsercentricsTCFData {
    std::optional<std::string> tcString;
};

}  // namespace VornPlatform
