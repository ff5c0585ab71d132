#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "IVornGameSpecific.h"

namespace VornTest {

// The embedding application as the SDK sees it: an IVornGameSpecific that records every call
// (any thread) and answers with settable values. The Firebase step of an Apple sign-in is
// answered through the SDK's auth proxy (VornBridge::modules()->auth()->handleFirebaseValidation
// with login type 1 and {"success", "idToken", "rawNonce"}): at once on the calling thread, later
// on a thread named kThreadName, or never (kept until runPendingFirebase()); it fails on demand
// ("success" false). reset() puts everything back.
class RecordingGameSpecific : public VornFlutterBridge::IVornGameSpecific {
  public:
    static constexpr const char* kThreadName = "firebase-auth";
    enum class Delivery { Immediate, Later, Never };

    struct Counter {
        std::string k, p, c, o, f, g, s, co, oppId;
    };
    struct AnalyticsEvent {
        std::string name;
        std::optional<std::map<std::string, std::string>> params;
    };
    struct Exception {
        std::string domain;
        int64_t code = 0;
        std::string description;
    };

    RecordingGameSpecific() = default;
    ~RecordingGameSpecific() override;

    std::string getBuildNumber() override;
    std::string getQvId() override;
    std::string getRidForTracking() override;
    void analyticsLogEvent(const std::string& name,
                           const std::optional<std::map<std::string, std::string>>& params) override;
    void analyticsLogException(const VornPlatform::PlatformError& e) override;
    std::string getFlutterGameShortName() override;
    void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                      const std::string& f, const std::string& g, const std::string& s, const std::string& co,
                      const std::string& oppId) override;
    void appleFirebaseAuthentication(const std::string& idToken, const std::string& rawNonce) override;

    // Answers (defaults: build "100", qvId "qv-1", rid "rid-1", short name "testgame").
    void setBuildNumber(std::string value);
    void setQvId(std::string value);
    void setRid(std::string value);
    void setGameShortName(std::string value);
    // How the Firebase outcome is reported (default at once) and whether it is a failure.
    void setFirebaseDelivery(Delivery delivery,
                             std::chrono::milliseconds laterDelay = std::chrono::milliseconds(10));
    void setFirebaseFails(bool fails);
    // Reports the kept outcomes (Delivery::Never) on the calling thread, in order.
    void runPendingFirebase();
    // Waits for the later outcomes under way.
    void waitIdle();
    // Waits for the outcomes under way, then back to the defaults with nothing recorded.
    void reset();

    // What was recorded, in call order.
    std::vector<Counter> counters() const;
    std::vector<AnalyticsEvent> analyticsEvents() const;
    std::vector<Exception> exceptions() const;
    std::vector<std::pair<std::string, std::string>> firebaseCalls() const;
    int buildNumberCalls() const;
    int qvIdCalls() const;
    int ridCalls() const;
    int shortNameCalls() const;
    // Every call by its operation name, e.g. "getBuildNumber", "trackCounter(debug,vorn,...)".
    std::vector<std::string> calls() const;

  private:
    void record(std::string call);
    static void reportFirebase(bool success, const std::string& idToken, const std::string& rawNonce);

    mutable std::mutex mutex_;
    std::string buildNumber_ = "100";
    std::string qvId_ = "qv-1";
    std::string rid_ = "rid-1";
    std::string shortName_ = "testgame";
    Delivery firebaseDelivery_ = Delivery::Immediate;
    std::chrono::milliseconds laterDelay_{10};
    bool firebaseFails_ = false;
    std::vector<std::pair<std::string, std::string>> pendingFirebase_;
    std::vector<std::thread> threads_;

    std::vector<std::string> calls_;
    std::vector<Counter> counters_;
    std::vector<AnalyticsEvent> events_;
    std::vector<Exception> exceptions_;
    std::vector<std::pair<std::string, std::string>> firebase_;
    int buildNumberCalls_ = 0;
    int qvIdCalls_ = 0;
    int ridCalls_ = 0;
    int shortNameCalls_ = 0;
};

}  // namespace VornTest
