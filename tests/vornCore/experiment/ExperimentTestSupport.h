#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GatedFileManager.h"
#include "LoopbackServer.h"
#include "RecordingExperimentsCallbacks.h"
#include "SdkTest.h"
#include "client/IExperimentsCallbacks.h"
#include "core/vitals/experiment/ExperimentManager.h"
#include "core/vitals/fileManager/FileManager.h"

namespace VornTest {

// A sandboxed core in staging (game "g1", cli "7", short name "testgame") whose configuration
// server is a loopback server, with the draws of the allocation scripted.
class ExperimentTest : public SdkTest {
  protected:
    static constexpr const char* kUserFile = "g1-staging-QVUserExperiment.json";
    static constexpr const char* kDocumentPath =
        "misc_web_server/configs/staging/experiments/testgame/7/config.json";

    void SetUp() override;
    void TearDown() override;

    // The next draws, in order; a draw beyond them fails the test.
    void scriptDraws(std::vector<double> draws);
    size_t drawsLeft() const;

    // A manager with the recording sink and no worker, initialised with syncId "sid1" (and the hard-coded
    // file `hardCodedFile` when it is not empty, written below the bundle's Flutter assets).
    std::unique_ptr<VornCore::ExperimentManager> start(const std::string& hardCodedFile = "");
    // Serves {"lu":lu,"e":e(,"p":p)} as the definitions document.
    void serveDocument(int lu, const std::string& e, const std::string& p = "");
    // A forced download of the definitions, waited for until it has been applied.
    void download(VornCore::ExperimentManager& m, const std::string& syncId = "sid1");
    // The worker's "fe" reply with the given assignments (experiment_version -> variant).
    void reply(VornCore::ExperimentManager& m,
               const VornCore::ExperimentManager::VariantsMap& assignments = {},
               const std::string& serverSyncId = "srv1", const std::string& syncId = "sid1");
    static VornCore::MetaData metadata(const std::string& syncId = "sid1");

    // The user-experiments file as stored ("" when missing).
    std::string userFile() const;
    void writeUserFile(const std::string& text) const;
    // name -> chosen variant text of the user map.
    static std::map<std::string, std::string> choices(const VornCore::ExperimentManager& m);
    // Lines of the manager's tag that contain `fragment`.
    std::vector<std::string> managerLines(const std::string& fragment) const;
    std::vector<RecordingHostCallbacks::Counter> allocateEvents() const;

    LoopbackServer server;
    std::shared_ptr<RecordingExperimentsCallbacks> sink = std::make_shared<RecordingExperimentsCallbacks>();

  private:
    struct Draws {
        std::mutex mutex;
        std::deque<double> queue;
        bool overrun = false;
    };
    std::shared_ptr<Draws> draws_ = std::make_shared<Draws>();
};

}  // namespace VornTest
