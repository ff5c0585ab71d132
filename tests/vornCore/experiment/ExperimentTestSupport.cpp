/*
 * Shared ground for the experiment tests: it replaces the random source with a queue of scripted
 * numbers, starts managers in a known state and reads back what they stored, logged or reported. A
 * test scripts its draws and writes any stored files first, then calls start(), since initialising
 * a manager already loads files and may draw. The helpers that start a manager, download or hand
 * in an answer drain the queued work before they return, so the results can be checked directly
 * afterwards.
 */
#include "ExperimentTestSupport.h"

#include "TestFiles.h"
#include "appdirs/AppDirectories.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/experiment/ExperimentRandom.h"

using VornCore::ExperimentManager;
using VornCore::ExperimentRandom;

namespace VornTest {

void ExperimentTest::SetUp() {
    SdkTest::SetUp();
    VornCore::VornSettings::setConfigServerBase(server.url("/misc_web_server/"));
    // The source captures its own copy of this pointer and not the fixture, so a draw does not go
    // through the test object.
    auto draws = draws_;
    ExperimentRandom::setSource([draws] {
        std::lock_guard lock(draws->mutex);
        // A draw too many still gets a number, 0.0, and only sets a flag; the test is failed for
        // it in TearDown.
        if (draws->queue.empty()) {
            draws->overrun = true;
            return 0.0;
        }
        const double r = draws->queue.front();
        draws->queue.pop_front();
        return r;
    });
}

void ExperimentTest::TearDown() {
    // The base goes down while the scripted source is still in place, so a draw made during
    // shutdown is also caught by the check below.
    SdkTest::TearDown();
    ExperimentRandom::setSource({});
    EXPECT_FALSE(draws_->overrun) << "a draw was taken beyond the scripted ones";
}

void ExperimentTest::scriptDraws(std::vector<double> draws) {
    std::lock_guard lock(draws_->mutex);
    // Replaces the queue, so draws left over from an earlier case do not leak into the next one.
    draws_->queue.assign(draws.begin(), draws.end());
}

size_t ExperimentTest::drawsLeft() const {
    std::lock_guard lock(draws_->mutex);
    return draws_->queue.size();
}

std::unique_ptr<ExperimentManager> ExperimentTest::start(const std::string& hardCodedFile) {
    // A test that has already started the core keeps the one it has.
    if (!VornCore::Vorn::instanceIfAny()) startCore("vorn_staging", "g1", "7");
    auto m = std::make_unique<ExperimentManager>();
    // Connected before the module is initialised, so that anything sent during initialisation is
    // recorded too.
    m->initialiseCallbacks(sink);
    // With no file given, the path points to an asset that is not written here, so no hard-coded
    // experiments are supplied.
    std::string path = "flutter_assets_missing/none.json";
    if (!hardCodedFile.empty()) {
        path = "assets/hardcoded.json";
        writeFile(VornPlatform::AppDirectories::flutterAssetsPath() + "/" + path, hardCodedFile);
    }
    // No worker: a fetch is not sent (so it neither answers nor fails), and each test hands the
    // worker's answer in itself (reply()).
    nlohmann::ordered_json config = {
        {"workerURL", ""}, {"syncInterval", 600}, {"hardCodedExpFilePath", path}};
    m->initialiseModule(config, "sid1", {{"lvl", "3"}});
    drainAll();
    return m;
}

void ExperimentTest::serveDocument(int lu, const std::string& e, const std::string& p) {
    nlohmann::ordered_json doc = {{"lu", lu}, {"e", e}};
    // The key is left out altogether when there are no parameters, rather than sent as an empty
    // text.
    if (!p.empty()) doc["p"] = p;
    server.putFile(kDocumentPath, doc.dump());
}

void ExperimentTest::download(ExperimentManager& m, const std::string& syncId) {
    // Counted beforehand so that the log line of an earlier download cannot pass for this one.
    const size_t before = log.matching("loadGameExperiments called ").size();
    m.syncGameExperiments(syncId, true, {{"lvl", "3"}});
    drainAll();
    EXPECT_GT(log.matching("loadGameExperiments called ").size(), before);
}

VornCore::MetaData ExperimentTest::metadata(const std::string& syncId) {
    auto md = std::make_shared<VornCore::MetaDataMap>();
    (*md)["syncId"] = syncId;
    (*md)["gameUserInfoHashMap"] = ExperimentManager::GameUserInfo{{"lvl", "3"}};
    return md;
}

void ExperimentTest::reply(ExperimentManager& m, const ExperimentManager::VariantsMap& assignments,
                           const std::string& serverSyncId, const std::string& syncId) {
    // The sync id of the answer and that of the request are passed separately, so a test can make
    // them differ.
    m.applyFetchedAssignments(serverSyncId, assignments, metadata(syncId));
    drainAll();
}

std::string ExperimentTest::userFile() const {
    return readFile(*VornPlatform::AppDirectories::documents() + "/flutter-" + kUserFile);
}

void ExperimentTest::writeUserFile(const std::string& text) const {
    // Replaces the stored user record. To be picked up by the load at initialisation, it has to be
    // written before start().
    writeFile(*VornPlatform::AppDirectories::documents() + "/flutter-" + kUserFile, text);
}

std::map<std::string, std::string> ExperimentTest::choices(const ExperimentManager& m) {
    std::map<std::string, std::string> out;
    for (const auto& [name, e] : m.snapshot().userExperiments) out[name] = e.chosenVariant;
    return out;
}

std::vector<std::string> ExperimentTest::managerLines(const std::string& fragment) const {
    std::vector<std::string> out;
    // Matches the logger name as well as the fragment, so that lines from other parts of the SDK
    // are not counted.
    for (const std::string& line : log.matching(fragment))
        if (line.find("vorn.experiment_manager") != std::string::npos) out.push_back(line);
    return out;
}

std::vector<RecordingHostCallbacks::Counter> ExperimentTest::allocateEvents() const {
    std::vector<RecordingHostCallbacks::Counter> out;
    for (const auto& c : bridge->counters())
        if (c.f == "allocate") out.push_back(c);
    return out;
}

}  // namespace VornTest
