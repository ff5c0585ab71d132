/*
 * Builds the surroundings of the experiment sync tests: a started core whose definitions document
 * and worker requests both go to a loopback server. SetUp fixes the allocation draw, start()
 * yields an initialised facade, and the other helpers feed it documents, replies and user files or
 * read back what it caused.
 */
#include "SyncFixture.h"

#include <any>
#include <chrono>
#include <thread>

#include "TestFiles.h"
#include "VornProviderIntegration.h"
#include "appdirs/AppDirectories.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/experiment/ExperimentRandom.h"

namespace VornTest {

void SyncTest::SetUp() {
    SdkTest::SetUp();
    startCore();
    PlovaCode::VornProviderIntegration::initialize();
    server.useKeyTable(keys.current());
    server.serveExperimentWorker("/worker");
    VornCore::VornSettings::setConfigServerBase(server.url("/misc_web_server/"));
    drawAlways(0.5);
}

// Pending work is run first, while the server and core still exist. The draw source is set through
// a static function and would outlive this test, so it is replaced before the base class tears
// down.
void SyncTest::TearDown() {
    drainAll();
    VornCore::ExperimentRandom::setSource({});
    SdkTest::TearDown();
}

void SyncTest::drawAlways(double value) {
    VornCore::ExperimentRandom::setSource([value] { return value; });
}

nlohmann::ordered_json SyncTest::config() const {
    return {{"workerURL", server.url("/worker")}, {"syncInterval", 0}, {"hardCodedExpFilePath", ""}};
}

// The sink is registered before initialiseModule because deliveries without one are dropped. The
// first map and load are already recorded on return, so tests that count later deliveries clear
// the sink first.
std::unique_ptr<VornCore::ExperimentManagerPlugin> SyncTest::start(const std::string& syncId) {
    auto facade = std::make_unique<VornCore::ExperimentManagerPlugin>();
    facade->initialiseCallbacks(sink);
    facade->initialiseModule(config(), syncId, {});
    drainAll();
    return facade;
}

void SyncTest::serveDocument(int lu, const std::string& e, const std::string& p) {
    nlohmann::ordered_json doc = {{"lu", lu}, {"e", e}};
    if (!p.empty()) doc["p"] = p;
    server.putFile(kDocumentPath, doc.dump());
}

void SyncTest::awaitHandledReplies(size_t total) {
    drainAll();  // every exchange answered and its reply handled
    // The log is counted from the start of the test, so total is cumulative and not the number of
    // replies since the last call.
    EXPECT_GE(linesWith("vorn.experiment_manager] => experiment response "), total);
}

bool SyncTest::waitForWorkerRequests(size_t count) const {
    return server.waitForRequests("/worker", count);
}

std::vector<RecordingHostCallbacks::Counter> SyncTest::countersWith(const std::string& f,
                                                                    const std::string& c) const {
    std::vector<RecordingHostCallbacks::Counter> out;
    for (const auto& counter : bridge->counters())
        if (counter.f == f || counter.c == c) out.push_back(counter);
    return out;
}

VornCore::MetaData SyncTest::metadata(const std::string& syncId) {
    auto md = std::make_shared<VornCore::MetaDataMap>();
    (*md)["syncId"] = syncId;
    (*md)["gameUserInfoHashMap"] = VornCore::ExperimentManager::GameUserInfo{};
    return md;
}

std::string SyncTest::fetchReply(const std::string& serverSyncId, const std::string& assignments) {
    // userExp is itself JSON text inside the reply, hence the inner dump(): for "B" and "a:1:1" it
    // holds {"s":"B","e":"a:1:1"} as a string.
    return LoopbackServer::workerReply(
        true, "uea", "fe",
        {{"userExp", nlohmann::ordered_json{{"s", serverSyncId}, {"e", assignments}}.dump()}}, 1'700'000'000);
}

std::string SyncTest::userFile() const {
    return readFile(*VornPlatform::AppDirectories::documents() + "/flutter-" + kUserFile);
}

void SyncTest::writeUserFile(const std::string& text) const {
    writeFile(*VornPlatform::AppDirectories::documents() + "/flutter-" + kUserFile, text);
}

}  // namespace VornTest
