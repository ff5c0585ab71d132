#include "DemoServerContent.h"

namespace VornTest {

namespace {
constexpr const char* kExperimentDefinitions =
    R"({"lu":5,"e":"difficulty:1:x:1:1:[0.5,0.5];shop_layout:2:x:1:1:[0.2,0.8]"})";
// The player's assignment kept by the worker, as another device of the player pushed it.
constexpr const char* kPlayerAssignments = "difficulty:1:1";
constexpr const char* kRuntimeDocument = R"({"lu":"300","r":"volume,7;mode,hard;daily_bonus,250"})";
// Rule 1, version 1: every "level_end" event, weight 10, sampled-out events reported, kept on
// half of all devices.
constexpr const char* kSampleFilterConfig =
    R"({"lu":1700000000,"schema":[{"k":"tid"},{"k":"version"},{"k":"cl"},{"k":"cn"},{"k":"b"},{"k":"k"},)"
    R"({"k":"p"},{"k":"c"},{"k":"o"},{"k":"f"},{"k":"g"},{"k":"s"},{"k":"weight"},{"k":"sync"},{"k":"p"}],)"
    R"("config":[[1,1,"*","*","*","level_end","*","*","*","*","*","*",10,1,0.5]]})";
}  // namespace

void DemoServerContent::publish(LoopbackServer& server, bool filter) {
    server.serveExperimentWorker(WORKER_PATH);
    server.setWorkerAssignments(PLAYER, kPlayerAssignments);
    server.putFile(std::string("misc_web_server/configs/staging/experiments/") + GAME_SHORT_NAME + "/" + CLI +
                       "/config.json",
                   kExperimentDefinitions);
    server.putRuntimeDocument("staging", GAME_SHORT_NAME, kRuntimeDocument);
    if (filter) {
        // Staging reads the filter configuration from the testing folder of the config server.
        server.putFile(std::string("misc_web_server/configs-testing/prod/trackingFilter/") + GAME_SHORT_NAME +
                           "/config.json",
                       kSampleFilterConfig);
    }
}

}  // namespace VornTest
