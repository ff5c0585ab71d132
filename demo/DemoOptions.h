#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace VornDemo {

// The main job's command line (and the environment values it falls back on).
class DemoOptions {
  public:
    long events = 10000;
    std::optional<std::string> serverBase;
    std::optional<std::string> keyTable;  // else VORN_KEY_TABLE
    std::optional<std::string> appRoot;   // else VORN_APP_ROOT
    bool filter = false;
    std::optional<std::string> script;
    // Without any acknowledgement for this long, the demo gives up (a server that is down).
    std::chrono::seconds giveUp{60};
    bool help = false;

    // Absent for a command line that does not parse.
    static std::optional<DemoOptions> parse(int argc, char** argv);
    // What --help prints: the synopsis, each option, and the exit statuses.
    static const char* usage();
};

}  // namespace VornDemo
