#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "flutter/TestEngine.h"

namespace VornDemo {

// What each module delivered to the game, and the evidence it rests on: the events the game
// received. A text is "" when nothing came.
struct ModuleResults {
    std::string consent, appleSignIn, facebookSignIn, variants, runtimeKeys;
    long runtimeKeyCount = 0;
    bool appleSignedIn = false, facebookSignedIn = false;  // the sign-in event tells success
    // The experiment worker's reply to the assignment fetch was applied (the fetch event came);
    // otherwise the variants are the ones the client allocated itself.
    bool workerReplyApplied = false;
};

// The Dart game's side of the channel "vorn_sdk_flutter_bridge": every call is encoded, sent
// through the channel and its reply decoded, and every native-to-Dart event arrives the same way
// (the embedding stand-in). It plays the built-in game or a JSON-lines script, and reads each
// module's result from the events it received. Main thread.
class DartGame {
  public:
    using Clock = std::chrono::steady_clock;
    using Json = nlohmann::json;

    static constexpr const char* REF_ID = "demo-rid";
    static constexpr const char* QV_ID = "demo-qv";

    explicit DartGame(VornPlatform::TestEngine& engine) : engine_(engine) {}

    std::shared_ptr<VornPlatform::DartCall> call(const std::string& method,
                                                 const VornPlatform::EncodableValue* args = nullptr);
    std::shared_ptr<VornPlatform::DartCall> call(const std::string& method,
                                                 const VornPlatform::EncodableValue& args) {
        return call(method, &args);
    }
    // Asks the tracking routes for a sync (after an acknowledgement, or forced).
    void syncTracking(bool fromServerAck, bool force);

    // The built-in game: consent, both sign-ins, experiments (the assignments fetched from the
    // worker at `workerUrl`), runtimes, then `events` events in batches of 500.
    void playBuiltIn(const std::string& workerUrl, long events);
    // A JSON-lines Dart script in the harness's format: {"method": m, "args": {...}} and
    // {"wait": ms}; empty lines and lines starting with "#" are skipped, and "$SERVER" stands for
    // the servers' base URL (the worker is "$SERVER/worker"). False when the file cannot be read.
    bool playScript(const std::string& path, const std::string& serverBase);

    // The argument of the last event `method` that Dart received, parsed; null when none came.
    Json lastEvent(const std::string& method) const;
    ModuleResults results() const;

    // Events handed to the tracking routes and accepted (the counts the routes replied).
    long tracked() const { return tracked_; }
    // When the game sent its first events; absent before.
    std::optional<Clock::time_point> trackingStarted() const { return trackingStarted_; }

  private:
    // Runs the main queue until an event `method` has arrived (or the wait is over).
    bool awaitEvent(const std::string& method);

    VornPlatform::TestEngine& engine_;
    long tracked_ = 0;
    std::optional<Clock::time_point> trackingStarted_;
};

}  // namespace VornDemo
