#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "consent/UsercentricsCMPData.h"
#include "consent/UsercentricsConsentUserResponse.h"
#include "consent/UsercentricsOptions.h"

namespace VornPlatform {

// The controls of the consent SDK stand-in (Usercentrics, UsercentricsSDK, UsercentricsBanner,
// UsercentricsOptions, UsercentricsMediation): what the SDK answers, when and on which thread,
// which calls fail, and the record of every call. Any thread; reset() between tests.
//
//   ConsentSdkControl::setNotReady("offline");
//   ConsentSdkControl::setDelivery(ConsentSdkControl::Answer::Banner, ConsentSdkControl::Delivery::Later);
//   ConsentSdkControl::failOn("getTCFData", "boom");
class ConsentSdkControl {
  public:
    // The name of the thread on which later answers arrive.
    static constexpr const char* kThreadName = "consent-sdk";

    // The three kinds of asynchronous answer.
    enum class Answer { Readiness, Banner, TcfData };
    // At once on the calling thread before the call returns; later on a thread named kThreadName;
    // or never (the answer is kept until runPending()).
    enum class Delivery { Immediate, Later, Never };

    struct Readiness {
        bool ready = true;
        std::optional<UsercentricsReadyStatus> status = UsercentricsReadyStatus{};
        std::optional<UsercentricsError> error;
    };

    ConsentSdkControl() = delete;

    // Back to the defaults: ready without consent to collect, every answer at once, the default
    // data below, no failures, nothing recorded. Waits for the answers still under way first;
    // pending answers are dropped.
    static void reset();

    // Readiness: ready with the status (nullopt: success without a status), or not ready with
    // the error (nullopt: failure without an error).
    static void setReady(std::optional<bool> shouldCollectConsent = false);
    static void setNotReady(std::optional<std::string> errorMessage);
    static void setDelivery(Answer kind, Delivery delivery);
    // How long a later answer waits on its thread before it is given (default 10 ms).
    static void setLaterDelay(std::chrono::milliseconds delay);

    // The platform data (default: settings "default-settings" version "1.0.0", location "DE"/"BE",
    // variant "default"), the controller id (default "controller-1"), the TCF data (default: a TC
    // string "tc-string-1") and the user's answer on the banner (default: no interaction, no
    // consents, controller "controller-1").
    static void setCMPData(UsercentricsCMPData data);
    static void setControllerId(std::string controllerId);
    static void setTCFData(std::optional<UsercentricsTCFData> data);
    static void setUserResponse(UsercentricsConsentUserResponse response);

    // Makes every later call (or field read) of that name throw std::runtime_error(message).
    // Names: "UsercentricsOptions", "setSettingsId", "setRuleSetId", "setConsentMediation",
    // "setLoggerLevel", "setFirebaseTemplateId", "configureOptions", "isReady", "shared",
    // "getCMPData", "getControllerId", "getTCFData", "UsercentricsBanner", "showFirstLayer",
    // "showSecondLayer", and the field reads of UsercentricsCMPData.
    static void failOn(const std::string& name, const std::string& message);

    // Every call in order, e.g. "setSettingsId(abc)", "isReady", "showSecondLayer(hostView=main)".
    static std::vector<std::string> calls();
    static std::optional<UsercentricsOptions> configuredOptions();
    static std::string mediationTemplateId();
    // Answers kept by Delivery::Never.
    static size_t pendingCount();
    // Gives the kept answers on the calling thread, in order.
    static void runPending();
    // Waits until every later answer (and any it started) has been given.
    static void waitIdle();

    // Used by the stand-in itself.
    static void call(const std::string& name, const std::string& record);
    static void check(const std::string& name);
    static void deliver(Answer kind, std::function<void()> answer);
    static Readiness readiness();
    static UsercentricsCMPData cmpData();
    static std::string controllerId();
    static std::optional<UsercentricsTCFData> tcfData();
    static UsercentricsConsentUserResponse userResponse();
    static void setConfiguredOptions(const UsercentricsOptions& options);
    static void setMediationTemplateId(const std::string& templateId);
};

}  // namespace VornPlatform
