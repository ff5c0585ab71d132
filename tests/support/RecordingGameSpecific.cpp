/*
 * Answers the SDK's host calls from settable values and logs them, with one mutex guarding the
 * answers, the logs and the Firebase state. The outcome of an Apple sign-in reaches the auth proxy
 * by one of three paths: straight from the calling thread, from a delayed thread, or from a list
 * that runPendingFirebase() empties. The proxy is called with the mutex released, so its handler
 * may call back into this object. Delayed threads are joined by waitIdle(), which the destructor
 * and reset() run first.
 */
#include "RecordingGameSpecific.h"

#include <pthread.h>

#include "VornBridge.h"
#include "VornModules.h"

namespace VornTest {

// Destroying a std::thread that is still joinable ends the process, so the delayed threads are
// joined before the members go.
RecordingGameSpecific::~RecordingGameSpecific() {
    waitIdle();
}

// The caller must already hold mutex_; it is not recursive, so locking again here would be an
// error.
void RecordingGameSpecific::record(std::string call) {
    calls_.push_back(std::move(call));
}

std::string RecordingGameSpecific::getBuildNumber() {
    std::lock_guard lock(mutex_);
    ++buildNumberCalls_;
    record("getBuildNumber");
    return buildNumber_;
}

std::string RecordingGameSpecific::getQvId() {
    std::lock_guard lock(mutex_);
    ++qvIdCalls_;
    record("getQvId");
    return qvId_;
}

std::string RecordingGameSpecific::getRidForTracking() {
    std::lock_guard lock(mutex_);
    ++ridCalls_;
    record("getRidForTracking");
    return rid_;
}

void RecordingGameSpecific::analyticsLogEvent(
    const std::string& name, const std::optional<std::map<std::string, std::string>>& params) {
    std::lock_guard lock(mutex_);
    events_.push_back({name, params});
    record("analyticsLogEvent(" + name + ")");
}

void RecordingGameSpecific::analyticsLogException(const VornPlatform::PlatformError& e) {
    std::lock_guard lock(mutex_);
    exceptions_.push_back({e.domain(), e.code(), e.localizedDescription()});
    record("analyticsLogException(" + e.localizedDescription() + ")");
}

std::string RecordingGameSpecific::getFlutterGameShortName() {
    std::lock_guard lock(mutex_);
    ++shortNameCalls_;
    record("getFlutterGameShortName");
    return shortName_;
}

void RecordingGameSpecific::trackCounter(const std::string& k, const std::string& p, const std::string& c,
                                         const std::string& o, const std::string& f, const std::string& g,
                                         const std::string& s, const std::string& co,
                                         const std::string& oppId) {
    std::lock_guard lock(mutex_);
    counters_.push_back({k, p, c, o, f, g, s, co, oppId});
    // The nine values are joined without escaping, and empty ones leave adjacent commas: k "a", p
    // "b" and the rest empty give "trackCounter(a,b,,,,,,,)".
    record("trackCounter(" + k + "," + p + "," + c + "," + o + "," + f + "," + g + "," + s + "," + co + "," +
           oppId + ")");
}

// Static, so a delayed thread can run it with its own copies and no pointer to this object. Call
// it without holding mutex_.
void RecordingGameSpecific::reportFirebase(bool success, const std::string& idToken,
                                           const std::string& rawNonce) {
    auto modules = VornFlutterBridge::VornBridge::modules();
    auto auth = modules ? modules->auth() : nullptr;
    // With no modules or no auth proxy the outcome is dropped silently, and the sign-in gets no
    // answer from here.
    if (!auth) return;
    VornFlutterBridge::AuthProxy::DataMap data = VornFlutterBridge::AuthProxy::DataMap::object();
    // The flag is passed as text, not as a JSON boolean.
    data["success"] = success ? "true" : "false";
    data["idToken"] = idToken;
    data["rawNonce"] = rawNonce;
    auth->handleFirebaseValidation(1, data);
}

void RecordingGameSpecific::appleFirebaseAuthentication(const std::string& idToken,
                                                        const std::string& rawNonce) {
    // The settings are copied under the lock and used after it, so a setter called meanwhile
    // affects the next sign-in, not this one.
    Delivery delivery;
    bool success;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        firebase_.emplace_back(idToken, rawNonce);
        record("appleFirebaseAuthentication");
        delivery = firebaseDelivery_;
        success = !firebaseFails_;
        delay = laterDelay_;
        // Just the tokens are kept; success or failure is settled when runPendingFirebase() runs.
        if (delivery == Delivery::Never) {
            pendingFirebase_.emplace_back(idToken, rawNonce);
            return;
        }
        if (delivery == Delivery::Later) {
            // The strings are captured by value because the caller's arguments may be gone when
            // the thread wakes. Storing the thread while the lock is held means waitIdle() can't
            // miss it.
            threads_.emplace_back([success, idToken, rawNonce, delay] {
                // Linux allows 15 characters in a thread name; kThreadName has 13.
                pthread_setname_np(pthread_self(), kThreadName);
                std::this_thread::sleep_for(delay);
                reportFirebase(success, idToken, rawNonce);
            });
            return;
        }
    }
    reportFirebase(success, idToken, rawNonce);
}

void RecordingGameSpecific::setBuildNumber(std::string value) {
    std::lock_guard lock(mutex_);
    buildNumber_ = std::move(value);
}
void RecordingGameSpecific::setQvId(std::string value) {
    std::lock_guard lock(mutex_);
    qvId_ = std::move(value);
}
void RecordingGameSpecific::setRid(std::string value) {
    std::lock_guard lock(mutex_);
    rid_ = std::move(value);
}
void RecordingGameSpecific::setGameShortName(std::string value) {
    std::lock_guard lock(mutex_);
    shortName_ = std::move(value);
}
// Leaving out laterDelay sets it back to 10 ms, whatever an earlier call chose. Outcomes already
// kept stay kept after a change of delivery.
void RecordingGameSpecific::setFirebaseDelivery(Delivery delivery, std::chrono::milliseconds laterDelay) {
    std::lock_guard lock(mutex_);
    firebaseDelivery_ = delivery;
    laterDelay_ = laterDelay;
}
void RecordingGameSpecific::setFirebaseFails(bool fails) {
    std::lock_guard lock(mutex_);
    firebaseFails_ = fails;
}

void RecordingGameSpecific::runPendingFirebase() {
    std::vector<std::pair<std::string, std::string>> pending;
    bool success;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the kept list, so each outcome is reported once. A sign-in kept while
        // these are being reported waits for the next run.
        pending.swap(pendingFirebase_);
        // Read once, so the whole batch succeeds or fails together by the current setting, not the
        // one in force at sign-in.
        success = !firebaseFails_;
    }
    for (const auto& [idToken, rawNonce] : pending) reportFirebase(success, idToken, rawNonce);
}

// Joins outside the lock, because a reporting thread may need mutex_ to finish. It loops because a
// report can start another delayed sign-in: if two threads start one more between them, the passes
// join two, then one, then find none. Must not be called from a delayed thread, which could end up
// joining itself.
void RecordingGameSpecific::waitIdle() {
    for (;;) {
        std::vector<std::thread> running;
        {
            std::lock_guard lock(mutex_);
            running.swap(threads_);
        }
        if (running.empty()) return;
        for (auto& t : running) t.join();
    }
}

void RecordingGameSpecific::reset() {
    // Must come before the lock, since waitIdle() takes the same mutex.
    waitIdle();
    std::lock_guard lock(mutex_);
    // These values repeat the member initialisers in the header; change both together.
    buildNumber_ = "100";
    qvId_ = "qv-1";
    rid_ = "rid-1";
    shortName_ = "testgame";
    firebaseDelivery_ = Delivery::Immediate;
    laterDelay_ = std::chrono::milliseconds(10);
    firebaseFails_ = false;
    // Kept outcomes are discarded here without being reported.
    pendingFirebase_.clear();
    calls_.clear();
    counters_.clear();
    events_.clear();
    exceptions_.clear();
    firebase_.clear();
    buildNumberCalls_ = qvIdCalls_ = ridCalls_ = shortNameCalls_ = 0;
}

std::vector<RecordingGameSpecific::Counter> RecordingGameSpecific::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}
std::vector<RecordingGameSpecific::AnalyticsEvent> RecordingGameSpecific::analyticsEvents() const {
    std::lock_guard lock(mutex_);
    return events_;
}
std::vector<RecordingGameSpecific::Exception> RecordingGameSpecific::exceptions() const {
    std::lock_guard lock(mutex_);
    return exceptions_;
}
std::vector<std::pair<std::string, std::string>> RecordingGameSpecific::firebaseCalls() const {
    std::lock_guard lock(mutex_);
    return firebase_;
}
int RecordingGameSpecific::buildNumberCalls() const {
    std::lock_guard lock(mutex_);
    return buildNumberCalls_;
}
int RecordingGameSpecific::qvIdCalls() const {
    std::lock_guard lock(mutex_);
    return qvIdCalls_;
}
int RecordingGameSpecific::ridCalls() const {
    std::lock_guard lock(mutex_);
    return ridCalls_;
}
int RecordingGameSpecific::shortNameCalls() const {
    std::lock_guard lock(mutex_);
    return shortNameCalls_;
}
std::vector<std::string> RecordingGameSpecific::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace VornTest
