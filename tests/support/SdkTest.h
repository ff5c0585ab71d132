#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "RecordingHostCallbacks.h"
#include "client/Vorn.h"

namespace VornTest {

// Gives every test a fresh app sandbox (its own temporary root for Documents, Application
// Support and the bundle) and captures the system log. Each test runs in its own process, so
// process-wide state starts fresh too.
class SdkTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the entry object with a RecordingHostCallbacks (kept in `bridge`).
    std::shared_ptr<VornCore::Vorn> startCore(const std::string& env = "vorn_staging",
                                              const std::string& gameId = "g1", const std::string& cli = "7");

    // The sandbox root of this test.
    const std::string& appRoot() const { return root_; }

    LogCapture log;
    std::shared_ptr<RecordingHostCallbacks> bridge = std::make_shared<RecordingHostCallbacks>();

  private:
    std::string root_;
};

// Runs the main queue and waits for the pools until everything is idle (call on the test thread,
// which is the main thread). Fails the test when it does not go idle within `timeout`.
// Idle includes the exchanges in flight: every reply has reached its hook and its work is done.
void drainAll(std::chrono::milliseconds timeout = std::chrono::seconds(30));

// As drainAll, but leaves `held` exchanges in flight: those a test's server holds unanswered.
void drainAllHolding(size_t held, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs the main queue until `done` answers true; fails the test on timeout.
void runMainUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Waits on the calling thread, without running the main queue, until `done` answers true or
// `timeout` passes; returns the last answer. Polls: only for state that gives no signal when it
// changes (wait on a condition variable or a recorded request where there is one).
bool pollUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs `block` as a task of the main queue and returns once it has run (its failure, if any, is
// handed on to the caller). On the main thread the queue is run meanwhile; from another thread
// the caller waits while the main thread runs the queue.
void runOnMain(const std::function<void()>& block,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A fresh empty directory below the system's temporary directory.
std::string makeTempDir(const std::string& prefix = "vorn-test");

}  // namespace VornTest
