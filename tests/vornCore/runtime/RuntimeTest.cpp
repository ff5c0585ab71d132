/*
 * Sets up a sandboxed runtime plugin against a loopback server and records what it reports.
 * Documents and state files are put in place first, then start() brings up the core and plugin and
 * drains the work, after which a test compares the sink's recorded text, the state file and the
 * download count. Choosing the gated file store has to come before start().
 */
#include "RuntimeTest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
#include "client/Vorn.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/DependencyProvider.h"
#include "dispatch/MainQueue.h"

namespace VornTest {

std::string mapCall(const std::string& mapJson, const std::string& lru) {
    // The map goes in as a JSON string, so its quotes are escaped in the result; ordered_json
    // keeps "r" ahead of "lru", which an exact text comparison depends on.
    nlohmann::ordered_json d = {{"r", mapJson}, {"lru", lru}};
    return "updateRuntimeMap " + VornCore::VornNativeResponse(true, d).toJsonString();
}

void RecordingRuntimeCallbacks::record(const char* name, const VornCore::VornNativeResponse& r) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::string(name) + " " + r.toJsonString());
    // One delivery off the main thread clears the flag for good: clear() empties the calls but
    // leaves it false.
    if (!VornPlatform::MainQueue::shared().isMainThread()) allOnMain_ = false;
}

std::vector<std::string> RecordingRuntimeCallbacks::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingRuntimeCallbacks::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

bool RecordingRuntimeCallbacks::allOnMainThread() const {
    std::lock_guard lock(mutex_);
    return allOnMain_;
}

void RuntimeTest::SetUp() {
    SdkTest::SetUp();
    clock.emplace(kNowMs);
    VornCore::VornSettings::setConfigServerBase(server.url("/misc_web_server/"));
}

void RuntimeTest::TearDown() {
    if (files) files->openGate();
    SdkTest::TearDown();
}

void RuntimeTest::useGatedFiles() {
    files = std::make_shared<GatedFileManager>();
    VornCore::DependencyProvider::bindInstanceAsSingle<VornCore::IFileManager>(files);
}

std::string RuntimeTest::stateFilePath() const {
    return *VornPlatform::AppDirectories::documents() + "/flutter-g1-staging-QVRuntime.json";
}

std::optional<std::string> RuntimeTest::stateFile() const {
    struct stat st {};
    // A file that can't be statted gives nullopt, so a missing file differs from an empty one.
    if (::stat(stateFilePath().c_str(), &st) != 0) return std::nullopt;
    return readFile(stateFilePath());
}

void RuntimeTest::writeStateFile(const std::string& text, int64_t ageSeconds) {
    writeFile(stateFilePath(), text);
    // An age of 60 gives 1'699'999'940'000 ms, so 1'699'999'940 s and 0 ns. The times are set
    // after the write, which would otherwise replace them.
    const int64_t ms = kNowMs - ageSeconds * 1000;
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    if (::utimensat(AT_FDCWD, stateFilePath().c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the state file's modification time");
}

void RuntimeTest::publish(const std::string& document) {
    server.putRuntimeDocument("staging", "testgame", document);
}

std::unique_ptr<VornCore::RuntimeManagerPlugin> RuntimeTest::start(const std::string& config) {
    // A second start in the same test reuses the running core and creates only a new plugin.
    if (!VornCore::Vorn::instanceIfAny()) startCore("vorn_staging", "g1", "7");
    auto plugin = std::make_unique<VornCore::RuntimeManagerPlugin>();
    plugin->initialiseCallbacks(sink);
    plugin->initialiseModule(nlohmann::ordered_json::parse(config), "sync-1");
    drainAll();
    return plugin;
}

size_t RuntimeTest::downloads() const {
    size_t count = 0;
    for (const auto& r : server.requests()) {
        if (r.method == "GET" && r.path.find("/runtimes/") != std::string::npos) ++count;
    }
    return count;
}

}  // namespace VornTest
