/*
 * Turns the demo's command line into a DemoOptions, with two environment variables as fallback for
 * the key table and the app folder. Parsing is all or nothing: an unknown option, a missing value
 * or a bad number makes the whole result absent. Nothing is printed here; the caller acts on the
 * help flag or the absent result.
 */
#include "DemoOptions.h"

#include <cstdlib>

namespace VornDemo {

namespace {

// A variable that is set but empty counts as unset.
std::optional<std::string> fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The whole text must be a number that is not negative: "12" gives 12, while "", "12x" and "-3"
// give nothing.
std::optional<long> count(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0) return std::nullopt;
    return value;
}

}  // namespace

const char* DemoOptions::usage() {
    // The defaults quoted here, 10000 events and 60 seconds, repeat the initial values in
    // DemoOptions and must change with them.
    return "usage: vorn_demo [--events N] [--server-base URL] [--key-table FILE] [--app-root DIR]\n"
           "                 [--filter] [--script FILE] [--give-up SECONDS] [--help]\n"
           "Plays an app and a Dart game against the SDK with every module on, syncs until every\n"
           "stored event is acknowledged, and reports each event and each module's result.\n"
           "  --events N          events the built-in game tracks (default 10000)\n"
           "  --server-base URL   use this server (the worker at URL/worker) instead of the\n"
           "                      embedded one; needs the server's --key-table\n"
           "  --key-table FILE    the key table shared with the server (or VORN_KEY_TABLE)\n"
           "  --app-root DIR      keep the app's folder (database, sdk.log) in DIR, so a later run\n"
           "                      picks up what an interrupted one stored (or VORN_APP_ROOT)\n"
           "  --filter            turn the sampling filter on\n"
           "  --script FILE       replay a JSON-lines Dart script instead of the built-in game\n"
           "  --give-up SECONDS   stop syncing after this long without an acknowledgement (60)\n"
           "Exit status: 0 every event acknowledged and every module answered (experiments: the\n"
           "worker's reply applied); 1 an event not delivered, a module without a result or with a\n"
           "failed one, or a start-up failure; 2 a command line that does not parse.\n";
}

std::optional<DemoOptions> DemoOptions::parse(int argc, char** argv) {
    DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch below and ends in the
        // final else, which rejects the command line.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--events" && hasValue) {
            // Stepping i here consumes the value, so the loop does not read it as an option. The
            // next argument is taken whatever it looks like: "--script --filter" names a file
            // called "--filter".
            const auto n = count(argv[++i]);
            if (!n) return std::nullopt;
            options.events = *n;
        } else if (arg == "--give-up" && hasValue) {
            const auto n = count(argv[++i]);
            // Zero is refused here, although --events accepts it.
            if (!n || *n == 0) return std::nullopt;
            options.giveUp = std::chrono::seconds(*n);
        } else if (arg == "--server-base" && hasValue) {
            options.serverBase = argv[++i];
        } else if (arg == "--key-table" && hasValue) {
            options.keyTable = argv[++i];
        } else if (arg == "--app-root" && hasValue) {
            options.appRoot = argv[++i];
        } else if (arg == "--filter") {
            options.filter = true;
        } else if (arg == "--script" && hasValue) {
            options.script = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    // Read after the loop so that the command line wins over the environment. An empty value given
    // on the command line still counts as given.
    if (!options.keyTable) options.keyTable = fromEnvironment("VORN_KEY_TABLE");
    if (!options.appRoot) options.appRoot = fromEnvironment("VORN_APP_ROOT");
    return options;
}

}  // namespace VornDemo
