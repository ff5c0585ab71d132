#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "RecordingExperimentsCallbacks.h"
#include "SdkTest.h"
#include "client/ExperimentManagerPlugin.h"
#include "core/vitals/experiment/ExperimentManager.h"

namespace VornTest {

// A staging core (game "g1", cli "7", short name "testgame") with the request crypto of the
// provider layer and a throw-away key table shared with a loopback server, which serves the
// definitions document and the experiment worker on "/worker". Allocation draws come from a
// settable constant.
class SyncTest : public SdkTest {
  protected:
    static constexpr const char* kDocumentPath =
        "misc_web_server/configs/staging/experiments/testgame/7/config.json";
    static constexpr const char* kUserFile = "g1-staging-QVUserExperiment.json";

    void SetUp() override;
    void TearDown() override;

    // Every later draw of the allocation gives `value`.
    static void drawAlways(double value);
    // {"workerURL": the worker, "syncInterval": 0, "hardCodedExpFilePath": ""}.
    nlohmann::ordered_json config() const;
    // A facade with the recording sink, initialised with `syncId`, its deliveries run.
    std::unique_ptr<VornCore::ExperimentManagerPlugin> start(const std::string& syncId = "P");
    void serveDocument(int lu, const std::string& e, const std::string& p = "");
    // Runs the main queue until every exchange has been answered, its reply handled and
    // everything it started is idle; `total` worker replies in all must have been handled by then.
    void awaitHandledReplies(size_t total);
    std::vector<ReceivedRequest> workerRequests() const { return server.requests("/worker"); }
    // Waits (without running the main queue) until the worker has received `count` requests.
    bool waitForWorkerRequests(size_t count) const;
    std::vector<RecordingHostCallbacks::Counter> countersWith(const std::string& f,
                                                              const std::string& c) const;
    static VornCore::MetaData metadata(const std::string& syncId = "P");
    // The worker's reply record for an "fe" with these assignments.
    static std::string fetchReply(const std::string& serverSyncId, const std::string& assignments);
    std::string userFile() const;
    void writeUserFile(const std::string& text) const;
    size_t linesWith(const std::string& fragment) const { return log.matching(fragment).size(); }

    KeyTableFixture keys;
    LoopbackServer server;
    std::shared_ptr<RecordingExperimentsCallbacks> sink = std::make_shared<RecordingExperimentsCallbacks>();
};

}  // namespace VornTest
