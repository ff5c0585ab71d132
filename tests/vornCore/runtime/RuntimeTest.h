#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GatedFileManager.h"
#include "LoopbackServer.h"
#include "ScopedControls.h"
#include "SdkTest.h"
#include "client/IRuntimeCallbacks.h"
#include "client/RuntimeManagerPlugin.h"
#include "core/vitals/fileManager/FileManager.h"

namespace VornTest {

// The host's runtime sink: records every delivery (its name and toJsonString text) in order, and
// whether it came on the main thread. Thread-safe.
class RecordingRuntimeCallbacks : public VornCore::IRuntimeCallbacks {
  public:
    void postRuntimeLoad(const VornCore::VornNativeResponse& r) override { record("postRuntimeLoad", r); }
    void postRuntimeSave(const VornCore::VornNativeResponse& r) override { record("postRuntimeSave", r); }
    void updateRuntimeMap(const VornCore::VornNativeResponse& r) override { record("updateRuntimeMap", r); }

    // "name toJsonString" per delivery.
    std::vector<std::string> calls() const;
    void clear();
    bool allOnMainThread() const;

  private:
    void record(const char* name, const VornCore::VornNativeResponse& r);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    bool allOnMain_ = true;
};

// The deliveries as RecordingRuntimeCallbacks records them: updateRuntimeMap for a map given as its
// compact JSON text and a stamp, postRuntimeLoad, and postRuntimeSave after a stored copy.
std::string mapCall(const std::string& mapJson, const std::string& lru);
inline const std::string kLoad = R"(postRuntimeLoad {"s":true})";
inline const std::string kSaved = R"(postRuntimeSave {"s":true,"d":{"localDataAvailable":true}})";

// A sandboxed SDK in staging (game "g1", cli "7", short name "testgame") whose configuration server
// is a loopback server, with the wall clock fixed at kNowMs.
class RuntimeTest : public SdkTest {
  protected:
    static constexpr int64_t kNowMs = 1'700'000'000'000;
    static constexpr const char* kGamePath =
        "/misc_web_server/configs/staging/runtimes/testgame/current/config.json";

    void SetUp() override;
    void TearDown() override;

    // Binds `files` as the file store before the entry object binds its own.
    void useGatedFiles();

    // The state file of the game, in the Documents directory.
    std::string stateFilePath() const;
    std::optional<std::string> stateFile() const;
    // Writes the state file with a modification time `ageSeconds` before the fixed clock.
    void writeStateFile(const std::string& text, int64_t ageSeconds);
    // Serves `document` as the game-level runtime document.
    void publish(const std::string& document);

    // A facade with `sink` registered, started with `config`; the start-up's work is drained.
    std::unique_ptr<VornCore::RuntimeManagerPlugin> start(
        const std::string& config = R"({"attemptSync":true})");
    // The GETs of runtime documents the server received.
    size_t downloads() const;

    LoopbackServer server;
    std::optional<ScopedClock> clock;
    std::shared_ptr<RecordingRuntimeCallbacks> sink = std::make_shared<RecordingRuntimeCallbacks>();
    std::shared_ptr<GatedFileManager> files;
};

}  // namespace VornTest
