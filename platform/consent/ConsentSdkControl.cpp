#include "consent/ConsentSdkControl.h"

#include <pthread.h>

#include <array>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace VornPlatform {
namespace {

UsercentricsCMPData defaultCmpData() {
    return UsercentricsCMPData({"default-settings", "1.0.0"}, {"DE", "BE"}, {"default"});
}

UsercentricsConsentUserResponse defaultResponse() {
    return {{}, "controller-1", UsercentricsUserInteraction::noInteraction};
}

struct State {
    std::mutex mutex;
    ConsentSdkControl::Readiness readiness;
    // Indexed by the numeric value of Answer (Readiness 0, Banner 1, TcfData 2), so a further kind
    // of answer needs a larger array. The empty braces set the entries to 0, which is
    // Delivery::Immediate.
    std::array<ConsentSdkControl::Delivery, 3> delivery{};
    std::chrono::milliseconds laterDelay{10};
    UsercentricsCMPData cmpData = defaultCmpData();
    std::string controllerId = "controller-1";
    std::optional<UsercentricsTCFData> tcfData = UsercentricsTCFData{"tc-string-1"};
    UsercentricsConsentUserResponse response = defaultResponse();
    std::map<std::string, std::string> failures;
    std::vector<std::string> calls;
    std::optional<UsercentricsOptions> options;
    std::string mediationTemplateId;
    std::vector<std::function<void()>> pending;
    std::vector<std::thread> threads;

    // The threads of later answers are joined here at the latest, so none outlives the process.
    ~State() { joinAll(); }

    // Takes the whole thread list and joins it, then looks again, because a joined answer may
    // itself have asked for a later answer and so added a thread. It must not run on one of these
    // threads: a thread cannot join itself.
    void joinAll() {
        for (;;) {
            std::vector<std::thread> running;
            {
                // The lock covers only the swap. A running answer may need the mutex, and joining
                // it with the mutex held would deadlock.
                std::lock_guard lock(mutex);
                running.swap(threads);
            }
            if (running.empty()) return;
            for (auto& t : running) t.join();
        }
    }

    // Repeats the member initialisers above, so a changed default has to be changed in both
    // places. The thread list is left alone, which is why reset() joins first.
    void clear() {
        std::lock_guard lock(mutex);
        readiness = {};
        delivery.fill(ConsentSdkControl::Delivery::Immediate);
        laterDelay = std::chrono::milliseconds(10);
        cmpData = defaultCmpData();
        controllerId = "controller-1";
        tcfData = UsercentricsTCFData{"tc-string-1"};
        response = defaultResponse();
        failures.clear();
        calls.clear();
        options.reset();
        mediationTemplateId.clear();
        pending.clear();
    }
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void ConsentSdkControl::reset() {
    // Joining comes first; otherwise an answer still under way could add records after clear() and
    // they would show up in the next test.
    state().joinAll();
    state().clear();
}

void ConsentSdkControl::setReady(std::optional<bool> shouldCollectConsent) {
    std::lock_guard lock(state().mutex);
    // The status is emptied explicitly because a default Readiness holds one. setReady(true) ends
    // with shouldCollectConsent true, setReady(nullopt) with ready true and no status.
    state().readiness = {true, std::nullopt, std::nullopt};
    if (shouldCollectConsent) state().readiness.status = UsercentricsReadyStatus{*shouldCollectConsent};
}

void ConsentSdkControl::setNotReady(std::optional<std::string> errorMessage) {
    std::lock_guard lock(state().mutex);
    state().readiness = {false, std::nullopt, std::nullopt};
    if (errorMessage) state().readiness.error = UsercentricsError{*errorMessage};
}

void ConsentSdkControl::setDelivery(Answer kind, Delivery delivery) {
    std::lock_guard lock(state().mutex);
    state().delivery[static_cast<size_t>(kind)] = delivery;
}

void ConsentSdkControl::setLaterDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(state().mutex);
    state().laterDelay = delay;
}

void ConsentSdkControl::setCMPData(UsercentricsCMPData data) {
    std::lock_guard lock(state().mutex);
    state().cmpData = std::move(data);
}

void ConsentSdkControl::setControllerId(std::string controllerId) {
    std::lock_guard lock(state().mutex);
    state().controllerId = std::move(controllerId);
}

void ConsentSdkControl::setTCFData(std::optional<UsercentricsTCFData> data) {
    std::lock_guard lock(state().mutex);
    state().tcfData = std::move(data);
}

void ConsentSdkControl::setUserResponse(UsercentricsConsentUserResponse response) {
    std::lock_guard lock(state().mutex);
    state().response = std::move(response);
}

void ConsentSdkControl::failOn(const std::string& name, const std::string& message) {
    std::lock_guard lock(state().mutex);
    state().failures[name] = message;
}

std::vector<std::string> ConsentSdkControl::calls() {
    std::lock_guard lock(state().mutex);
    return state().calls;
}

std::optional<UsercentricsOptions> ConsentSdkControl::configuredOptions() {
    std::lock_guard lock(state().mutex);
    return state().options;
}

std::string ConsentSdkControl::mediationTemplateId() {
    std::lock_guard lock(state().mutex);
    return state().mediationTemplateId;
}

size_t ConsentSdkControl::pendingCount() {
    std::lock_guard lock(state().mutex);
    return state().pending.size();
}

void ConsentSdkControl::runPending() {
    std::vector<std::function<void()>> answers;
    {
        std::lock_guard lock(state().mutex);
        // Swapping lets the answers run without the lock. An answer that stores another one puts
        // it in the emptied list, where it waits for the next runPending().
        answers.swap(state().pending);
    }
    for (auto& answer : answers) answer();
}

void ConsentSdkControl::waitIdle() {
    state().joinAll();
}

void ConsentSdkControl::call(const std::string& name, const std::string& record) {
    {
        std::lock_guard lock(state().mutex);
        // Recorded before the failure check, so a call that is made to throw still appears in
        // calls().
        state().calls.push_back(record);
    }
    check(name);
}

void ConsentSdkControl::check(const std::string& name) {
    std::string message;
    {
        std::lock_guard lock(state().mutex);
        const auto it = state().failures.find(name);
        if (it == state().failures.end()) return;
        // Copied because the lock ends before the throw. The entry stays in the map, so the name
        // keeps failing until reset().
        message = it->second;
    }
    throw std::runtime_error(message);
}

void ConsentSdkControl::deliver(Answer kind, std::function<void()> answer) {
    std::unique_lock lock(state().mutex);
    switch (state().delivery[static_cast<size_t>(kind)]) {
        case Delivery::Immediate:
            // The callback may call the SDK or these controls again, which would lock the same
            // mutex a second time.
            lock.unlock();
            answer();
            return;
        case Delivery::Never:
            state().pending.push_back(std::move(answer));
            return;
        case Delivery::Later: {
            // Read under the lock and copied into the thread, so a later setLaterDelay() affects
            // only answers requested after it.
            const auto delay = state().laterDelay;
            state().threads.emplace_back([delay, answer = std::move(answer)] {
                pthread_setname_np(pthread_self(), kThreadName);
                std::this_thread::sleep_for(delay);
                // An answer must not throw here: an exception that leaves a thread's function ends
                // the process through std::terminate.
                answer();
            });
            return;
        }
    }
}

ConsentSdkControl::Readiness ConsentSdkControl::readiness() {
    std::lock_guard lock(state().mutex);
    return state().readiness;
}

UsercentricsCMPData ConsentSdkControl::cmpData() {
    std::lock_guard lock(state().mutex);
    return state().cmpData;
}

std::string ConsentSdkControl::controllerId() {
    std::lock_guard lock(state().mutex);
    return state().controllerId;
}

std::optional<UsercentricsTCFData> ConsentSdkControl::tcfData() {
    std::lock_guard lock(state().mutex);
    return state().tcfData;
}

UsercentricsConsentUserResponse ConsentSdkControl::userResponse() {
    std::lock_guard lock(state().mutex);
    return state().response;
}

void ConsentSdkControl::setConfiguredOptions(const UsercentricsOptions& options) {
    std::lock_guard lock(state().mutex);
    state().options = options;
}

void ConsentSdkControl::setMediationTemplateId(const std::string& templateId) {
    std::lock_guard lock(state().mutex);
    state().mediationTemplateId = templateId;
}

}  // namespace VornPlatform
