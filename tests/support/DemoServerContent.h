#pragma once

#include "LoopbackServer.h"

namespace VornTest {

// What the maker's servers publish for the main job's game ("demo", client "1", staging): the
// experiment definitions, the player's server-side assignment at the experiment worker (served
// on "/worker"), the runtime document, and with the sampling filter a filter configuration of
// one rule that samples "level_end" events per device (half of all devices keep them, the others
// report them to "/tracking/neglected_tracking"). The embedded server of vorn_demo and the
// separate vorn_test_server publish the same, so the demo answers alike against either.
class DemoServerContent {
  public:
    static constexpr const char* GAME_SHORT_NAME = "demo";
    static constexpr const char* CLI = "1";
    static constexpr const char* PLAYER = "demo-player";
    static constexpr const char* WORKER_PATH = "/worker";

    DemoServerContent() = delete;

    // Needs the server's key table in place (the worker signs and encrypts with it).
    static void publish(LoopbackServer& server, bool filter);
};

}  // namespace VornTest
