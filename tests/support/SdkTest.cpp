/*
 * Gives each test its own app root and offers ways to wait for asynchronous work. The drain and
 * run helpers drive the main queue, while pollUntil only sleeps and checks. A timeout in the
 * former is recorded as a test failure and the test goes on; runOnMain throws instead.
 */
#include "SdkTest.h"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "appdirs/AppDirectories.h"
#include "clock/Clock.h"
#include "dispatch/MainQueue.h"

namespace VornTest {

std::string makeTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer.
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    return made;
}

void SdkTest::SetUp() {
    root_ = makeTempDir("vorn-app");
    VornPlatform::AppDirectories::setRoot(root_);
}

void SdkTest::TearDown() {
    // Work must finish before the root is removed, or a late task could still be using its files.
    drainAll();
    VornPlatform::Clock::setOverrideMs(std::nullopt);
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::shared_ptr<VornCore::Vorn> SdkTest::startCore(const std::string& env, const std::string& gameId,
                                                   const std::string& cli) {
    return VornCore::Vorn::create(gameId, cli, bridge, env);
}

void drainAll(std::chrono::milliseconds timeout) {
    EXPECT_TRUE(VornPlatform::MainQueue::shared().drain(timeout)) << "executors did not go idle";
}

void drainAllHolding(size_t held, std::chrono::milliseconds timeout) {
    EXPECT_TRUE(VornPlatform::MainQueue::shared().drainHolding(static_cast<long>(held), timeout))
        << "executors did not go idle with " << held << " exchanges held";
}

void runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    EXPECT_TRUE(VornPlatform::MainQueue::shared().runUntil(done, timeout)) << "condition not met in time";
}

bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Asks once more at the deadline, so a change during the last sleep still counts.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void runOnMain(const std::function<void()>& block, std::chrono::milliseconds timeout) {
    // Shared with the task, which may run after a timeout has already made this function return.
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    VornPlatform::MainQueue::shared().post([block, done] {
        try {
            block();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    auto& main = VornPlatform::MainQueue::shared();
    const bool ran =
        main.isMainThread()
            ? main.runUntil(
                  [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                  timeout)
            : result.wait_for(timeout) == std::future_status::ready;
    if (!ran) throw std::runtime_error("runOnMain: the block did not run in time");
    // Rethrows whatever the block threw.
    result.get();
}

}  // namespace VornTest
