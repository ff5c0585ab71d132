/*
 * Stands in for the host application with in-memory answers: setters change some of them, and
 * local storage is a map that lasts as long as the object. Calls from the SDK and reads from the
 * test share one mutex, and the getters return copies. A Firebase request is recorded but not
 * answered here, so a test that needs an outcome has to deliver it by another route.
 */
#include "RecordingHostCallbacks.h"

#include "core/utils/FailureText.h"
#include "dispatch/ReplyChannel.h"

namespace VornTest {

// Events are ignored: they are neither stored nor counted.
void RecordingHostCallbacks::analyticsLogEvent(const std::string&,
                                               const std::optional<std::map<std::string, std::string>>&) {}

void RecordingHostCallbacks::analyticsLogException(std::exception_ptr e) {
    std::lock_guard lock(mutex_);
    // The exception is turned into text on arrival, so tests compare strings and need not rethrow
    // it.
    exceptions_.push_back(VornCore::failureText(e));
}

void RecordingHostCallbacks::appleFirebaseAuthentication(const std::string& idToken,
                                                         const std::string& rawNonce) {
    // Both lists grow under one lock, so the same index in firebase_ and firebaseThreads_ means
    // the same call.
    std::lock_guard lock(mutex_);
    firebase_.emplace_back(idToken, rawNonce);
    firebaseThreads_.push_back(VornPlatform::currentThreadName());
}

std::string RecordingHostCallbacks::getBuildNumber() {
    std::lock_guard lock(mutex_);
    ++buildNumberCalls_;
    return buildNumber_;
}

std::string RecordingHostCallbacks::getFlutterDocumentDirPath() {
    return "";
}

std::string RecordingHostCallbacks::getFlutterGameShortName() {
    std::lock_guard lock(mutex_);
    return shortName_;
}

std::string RecordingHostCallbacks::loadFromLocalStorage(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Uses find because operator[] would insert an entry for a missing key.
    auto it = storage_.find(key);
    return it == storage_.end() ? "" : it->second;
}

void RecordingHostCallbacks::setToLocalStorage(const std::string& key, const std::string& data) {
    std::lock_guard lock(mutex_);
    storage_[key] = data;
}

void RecordingHostCallbacks::trackCounter(const std::string& k, const std::string& p, const std::string& c,
                                          const std::string& o, const std::string& f, const std::string& g,
                                          const std::string& s, const std::string& co,
                                          const std::string& oppId) {
    std::lock_guard lock(mutex_);
    // The order must match the fields of Counter: they are all strings, so a swap would compile
    // unnoticed.
    counters_.push_back({k, p, c, o, f, g, s, co, oppId});
}

void RecordingHostCallbacks::setBuildNumber(std::string v) {
    std::lock_guard lock(mutex_);
    buildNumber_ = std::move(v);
}

void RecordingHostCallbacks::setGameShortName(std::string v) {
    std::lock_guard lock(mutex_);
    shortName_ = std::move(v);
}

std::vector<std::string> RecordingHostCallbacks::exceptions() const {
    std::lock_guard lock(mutex_);
    return exceptions_;
}

std::vector<RecordingHostCallbacks::Counter> RecordingHostCallbacks::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

std::vector<std::pair<std::string, std::string>> RecordingHostCallbacks::firebaseCalls() const {
    std::lock_guard lock(mutex_);
    return firebase_;
}

std::vector<std::string> RecordingHostCallbacks::firebaseThreads() const {
    std::lock_guard lock(mutex_);
    return firebaseThreads_;
}

int RecordingHostCallbacks::buildNumberCalls() const {
    std::lock_guard lock(mutex_);
    return buildNumberCalls_;
}

}  // namespace VornTest
