// getRawRuntimeString from the embedding app's threads while the main thread merges documents.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "RuntimeTest.h"
#include "core/utils/StrictNumbers.h"
#include "core/vitals/runtimeHandler/RuntimeManager.h"

using VornTest::RuntimeTest;

// Four readers poll while the main thread publishes and merges documents 2 to 40; each reader
// checks that "n" never decreases and that "fixed" stays "yes".
TEST_F(RuntimeTest, ReadersOnOtherThreadsSeeWholeValuesThatNeverGoBack) {
    publish(R"({"lu":"1","r":"n,1;fixed,yes"})");
    auto plugin = start();
    ASSERT_EQ(plugin->getRawRuntimeString("n"), std::optional<std::string>("1"));

    constexpr int kMerges = 40;
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            int32_t seen = 1;
            // Bounds the reader's loop even if stop is never set.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
                const auto n = plugin->getRawRuntimeString("n");
                const auto value = n ? VornCore::parseInt32Strict(*n) : std::nullopt;
                // A missing, unparsable or smaller value is a fault. After seeing 7, a read of 5
                // counts and leaves seen at 7.
                if (!value || *value < seen ||
                    plugin->getRawRuntimeString("fixed") != std::optional<std::string>("yes")) {
                    faults.fetch_add(1);
                } else {
                    seen = *value;
                }
                (void)plugin->runtimeManagerObj()->lastRuntimeUpdateAt();
                reads.fetch_add(1);
            }
        });
    }

    for (int i = 2; i <= kMerges; ++i) {
        // For i = 2 this is {"lu":"2","r":"n,2"}. It omits "fixed", so the readers also check that
        // a merge keeps keys the new document lacks.
        publish(R"({"lu":")" + std::to_string(i) + R"(","r":"n,)" + std::to_string(i) + R"("})");
        plugin->fetchNewRuntimeFile(INT32_MAX);
        VornTest::drainAll();
    }
    stop.store(true);
    // The readers use plugin and the counters by reference, so they must be joined before these
    // leave scope.
    for (auto& r : readers) r.join();

    EXPECT_EQ(faults.load(), 0);
    // Without any reads, zero faults would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(plugin->getRawRuntimeString("n"), std::optional<std::string>(std::to_string(kMerges)));
    EXPECT_EQ(plugin->runtimeManagerObj()->lastRuntimeUpdateAt(), kMerges);
}
