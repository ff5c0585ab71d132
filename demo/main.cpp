// vorn_demo: the main job. It plays an embedding app that starts the SDK with every module on
// (VornBridge::initialise) and a Dart game that talks to the SDK only through the method channel
// "vorn_sdk_flutter_bridge" and its standard codec (the Flutter embedding stand-in). The game
// starts consent and shows its first layer, signs in with Apple and with Facebook (the platform
// stand-ins answer; the app answers the Firebase step through the auth proxy), initialises
// experiments and fetches the player's assignments from the experiment worker, initialises
// runtimes and syncs the runtime document, tracks N events, the app pauses (a forced save), and
// the game syncs until the server has acknowledged every stored row. The report accounts for
// every event (tracked, stored, acknowledged, dropped, left; with the embedded server what it
// received) and gives each module's result; the demo exits 0 only when every event was
// delivered and every module's result arrived.
//
// The maker's servers run in-process (a loopback server of the test kit: the tracking paths, the
// experiment worker, the experiment definitions, the runtime and filter documents) unless
// --server-base names another server, at which every server setting then points (the worker at
// <base>/worker). --script FILE replays a JSON-lines Dart script (the harness's format: {"method",
// "args"} and {"wait": ms} lines) in place of the built-in game. With --filter the sampling filter
// is on, and the embedded server serves a sample filter configuration: one rule that samples
// "level_end" events per device (half of all devices keep them; on the others they are reported
// to the sampled-out path). With --app-root DIR (or VORN_APP_ROOT) the app's folder is kept, so a
// later run picks up what an interrupted one stored; otherwise the folder and key table the demo
// made are removed at the end.
//
//   vorn_demo [--events N] [--server-base URL] [--key-table FILE] [--app-root DIR] [--filter]
//             [--script FILE]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>

#include "BridgeState.h"
#include "DemoServerContent.h"
#include "HarnessValues.h"
#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "RecordingGameSpecific.h"
#include "SqliteFileReader.h"
#include "VitalsRouter.h"
#include "VornBridge.h"
#include "VornBridgeConstants.h"
#include "VornConfiguration.h"
#include "appdirs/AppDirectories.h"
#include "client/TrackBridge.h"
#include "client/VornConstants.h"
#include "core/configProvider/VornSettings.h"
#include "core/constants/Version.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/track/Track.h"
#include "dispatch/MainQueue.h"
#include "flutter/TestEngine.h"
#include "log/SystemLog.h"
#include "ui/Application.h"
#include "ui/ViewController.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRefId = "demo-rid";
constexpr const char* kQvId = "demo-qv";
constexpr auto kWaitLimit = std::chrono::minutes(10);
// Without an acknowledgement for this long, the demo says what failed last and forces a sync (a
// lost reply, a slow or failing server).
constexpr auto kQuietLimit = std::chrono::seconds(3);
// Without any acknowledgement for this long, the demo gives up (a server that is down).
constexpr auto kGiveUpLimit = std::chrono::seconds(60);

struct Options {
    long events = 10000;
    std::optional<std::string> serverBase;
    std::optional<std::string> keyTable;
    std::optional<std::string> appRoot;
    bool filter = false;
    std::optional<std::string> script;
};

std::optional<std::string> fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--events" && i + 1 < argc) {
            char* end = nullptr;
            options.events = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || options.events < 0) return std::nullopt;
        } else if (arg == "--server-base" && i + 1 < argc) {
            options.serverBase = argv[++i];
        } else if (arg == "--key-table" && i + 1 < argc) {
            options.keyTable = argv[++i];
        } else if (arg == "--app-root" && i + 1 < argc) {
            options.appRoot = argv[++i];
        } else if (arg == "--filter") {
            options.filter = true;
        } else if (arg == "--script" && i + 1 < argc) {
            options.script = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    if (!options.keyTable) options.keyTable = fromEnvironment("VORN_KEY_TABLE");
    if (!options.appRoot) options.appRoot = fromEnvironment("VORN_APP_ROOT");
    return options;
}

// The current table ("4") of a key-table file, for the embedded server.
std::optional<VornTest::ServerKeyTable> readKeyTable(const std::string& path) {
    try {
        std::ifstream in(path);
        const auto json = nlohmann::json::parse(in);
        const auto& table = json.at("4");
        VornTest::ServerKeyTable out;
        for (size_t i = 0; i < 4; ++i) {
            out.keys[i] = table.at("keys").at(i).get<std::string>();
            out.ivs[i] = table.at("ivs").at(i).get<std::string>();
            out.formatters[i] = table.at("formatters").at(i).get<std::string>();
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The SDK's log goes to a file; the last line that reports a failure is kept, to be shown when
// the uploads stall.
class LogFile {
  public:
    explicit LogFile(const std::string& path) : file_(path) {
        VornPlatform::SystemLog::setSink([this](std::string_view line) { take(line); });
    }
    ~LogFile() { VornPlatform::SystemLog::setSink(nullptr); }

    std::string lastFailure() const {
        std::lock_guard lock(mutex_);
        return lastFailure_;
    }

  private:
    void take(std::string_view line) {
        std::lock_guard lock(mutex_);
        file_ << line << '\n';
        if (line.find("Error") != std::string_view::npos || line.find("Exception") != std::string_view::npos)
            lastFailure_ = std::string(line);
    }

    mutable std::mutex mutex_;
    std::ofstream file_;
    std::string lastFailure_;
};

// What the embedded server received and answered, recorded by its own handler of the tracking
// paths: upload requests, acknowledgements sent, and the distinct records among all it received.
class ServerRecord {
  public:
    VornTest::LoopbackServer::Handler handler() {
        return [this](const VornTest::ReceivedRequest& request) {
            VornTest::ServerReply reply = VornTest::LoopbackServer::trackingAck(request);
            const auto& m = request.message;
            const std::string tr = m.is_object() && m.contains("d") && m["d"].is_object() &&
                                           m["d"].contains("tr") && m["d"]["tr"].is_string()
                                       ? m["d"]["tr"].get<std::string>()
                                       : std::string();
            std::lock_guard lock(mutex_);
            ++requests_;
            if (request.signatureValid == std::optional<bool>(true)) ++signed_;
            for (size_t start = 0, end; (end = tr.find('^', start)) != std::string::npos; start = end + 1) {
                ++records_;
                distinct_.insert(tr.substr(start, end - start + 1));
            }
            ++acks_;
            return reply;
        };
    }
    long requests() const { return get(requests_); }
    long acknowledgements() const { return get(acks_); }
    long signedRequests() const { return get(signed_); }
    long records() const { return get(records_); }
    long distinctRecords() const {
        std::lock_guard lock(mutex_);
        return static_cast<long>(distinct_.size());
    }

  private:
    long get(const long& v) const {
        std::lock_guard lock(mutex_);
        return v;
    }
    mutable std::mutex mutex_;
    long requests_ = 0;
    long acks_ = 0;
    long signed_ = 0;
    long records_ = 0;
    std::unordered_set<std::string> distinct_;
};

// The tracking database seen through a connection of the host's own. Counting the rows scans the
// tables, so it runs only at the start, after the intake and at the end; the wait loop looks only
// at the lowest id of each table (an index lookup).
class StoreView {
  public:
    explicit StoreView(std::string path) : path_(std::move(path)) {}

    // Rows of both event tables; -1 while the database cannot be read.
    long rows() {
        return query(
            "SELECT (SELECT COUNT(*) FROM tracking_data) + (SELECT COUNT(*) FROM filtered_tracking)");
    }
    // The lowest ids of both tables, as text ("" for an empty table; "?" while unreadable).
    std::string head() {
        try {
            auto& db = open();
            const auto a = db.integer("SELECT MIN(id) FROM tracking_data");
            const auto b = db.integer("SELECT MIN(id) FROM filtered_tracking");
            return (a ? std::to_string(*a) : "") + "/" + (b ? std::to_string(*b) : "");
        } catch (const std::exception&) {
            reader_.reset();
            return "?";
        }
    }
    static bool empty(const std::string& head) { return head == "/"; }
    void close() { reader_.reset(); }

  private:
    VornTest::SqliteFileReader& open() {
        if (!reader_) reader_ = std::make_unique<VornTest::SqliteFileReader>(path_);
        return *reader_;
    }
    long query(const std::string& sql) {
        try {
            return static_cast<long>(open().integer(sql).value_or(0));
        } catch (const std::exception&) {
            reader_.reset();
            return -1;
        }
    }
    std::string path_;
    std::unique_ptr<VornTest::SqliteFileReader> reader_;
};

VornPlatform::EncodableMap gameEvent(long i, int64_t now) {
    return {{"k", "level_end"},
            {"p", std::string("world_") + std::to_string(i % 12)},
            {"c", std::to_string(i)},
            {"o", i % 3 ? "win" : "lose"},
            {"f", "boss"},
            {"g", "hard"},
            {"s", std::string("x") + std::to_string(i % 5)},
            {"co", std::string("coins:") + std::to_string(i % 400)},
            {"oppId", std::string("opp") + std::to_string(i % 97)},
            {"cc", std::to_string(now)},
            {"b", "1042"},
            {"rid", kRefId}};
}

size_t queued(const VornCore::Track& track) {
    return track.pendingTracking().size() + track.pendingFilteredTracking().size();
}

uint64_t dropped(const VornCore::Track& track) {
    const auto repository = track.trackingRepository();
    return repository->droppedEntries(VornCore::TableType::TRACKING_DATA) +
           repository->droppedEntries(VornCore::TableType::TR_FILTER);
}

using VornPlatform::EncodableList;
using VornPlatform::EncodableMap;
using VornPlatform::EncodableValue;
using Json = nlohmann::json;

constexpr const char* kPlayer = VornTest::DemoServerContent::PLAYER;
constexpr const char* kGameShortName = VornTest::DemoServerContent::GAME_SHORT_NAME;
// How long the game waits for one module's result event.
constexpr auto kResultWait = std::chrono::seconds(10);

// The Dart game's side of the channel: every call is encoded, sent through the channel and its
// reply decoded, and every native-to-Dart event arrives the same way (the embedding stand-in).
class DartGame {
  public:
    explicit DartGame(VornPlatform::TestEngine& engine) : engine_(engine) {}

    std::shared_ptr<VornPlatform::DartCall> call(const std::string& method,
                                                 const EncodableValue* args = nullptr) {
        const bool trackingCall = method == "Vitals.track.trackEntries";
        if (trackingCall && !trackingStarted_) trackingStarted_ = Clock::now();
        auto reply =
            engine_.invoke(VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::CHANNEL_NAME, method, args);
        if (trackingCall && reply->kind() == VornPlatform::ReplyKind::Value) {
            const EncodableValue value = reply->value();
            if (const auto* n = std::get_if<int32_t>(&value)) tracked_ += *n;
        }
        return reply;
    }
    std::shared_ptr<VornPlatform::DartCall> call(const std::string& method, const EncodableValue& args) {
        return call(method, &args);
    }

    // The argument of the last event `method` that Dart received, parsed; null when none came.
    Json lastEvent(const std::string& method) const {
        const auto events = engine_.eventsNamed(method);
        if (events.empty()) return nullptr;
        const auto* text = std::get_if<std::string>(&events.back().argument);
        return text ? Json::parse(*text, nullptr, false) : Json(nullptr);
    }
    // Runs the main queue until an event `method` has arrived (or the wait is over).
    bool awaitEvent(const std::string& method) {
        return VornPlatform::MainQueue::shared().runUntil(
            [&] { return !engine_.eventsNamed(method).empty(); }, kResultWait);
    }
    // Events handed to the tracking routes and accepted (the counts the routes replied).
    long tracked() const { return tracked_; }
    // When the game sent its first events; absent before.
    std::optional<Clock::time_point> trackingStarted() const { return trackingStarted_; }

  private:
    VornPlatform::TestEngine& engine_;
    long tracked_ = 0;
    std::optional<Clock::time_point> trackingStarted_;
};

// The built-in game: consent, both sign-ins, experiments, runtimes, then N events.
void playBuiltInGame(DartGame& game, const std::string& workerUrl, long events) {
    auto& mainQueue = VornPlatform::MainQueue::shared();
    game.call("ComplianceBridge.initialise", EncodableMap{{"sI", "demo-settings"}, {"rI", ""}});
    game.call("ComplianceBridge.initialiseCMP");
    game.awaitEvent("vorn.compliance.onCMPInitialisedCallback");
    game.call("ComplianceBridge.showCMPFirstLayer");
    game.awaitEvent("vorn.compliance.onCMPResponseCallback");

    game.call("Users.auth.login", EncodableMap{{"authType", int32_t{1}}, {"info", EncodableMap{}}});
    game.awaitEvent("vorn.userAuth.apple.postSignInCallback");
    game.call("Users.auth.login",
              EncodableMap{{"authType", int32_t{0}}, {"info", EncodableMap{{"p", "public_profile,email"}}}});
    game.awaitEvent("vorn.userAuth.facebook.postSignInCallback");

    const EncodableMap userInfo{{"sid", kPlayer}};
    const EncodableMap expConfig{
        {"workerURL", workerUrl}, {"syncInterval", int32_t{0}}, {"hardCodedExpFilePath", ""}};
    game.call("Vitals.experiment.initialiseModule",
              EncodableMap{{"config", expConfig}, {"syncId", kPlayer}, {"gameUserInfoHashMap", userInfo}});
    mainQueue.drain(std::chrono::seconds(10));
    game.call("Vitals.experiment.syncGameExperiments",
              EncodableMap{{"forceSync", true}, {"syncId", kPlayer}, {"gameUserInfoHashMap", userInfo}});
    game.call("Vitals.experiment.fetchUserExp", EncodableMap{{"syncId", kPlayer},
                                                             {"gameUserInfoHashMap", userInfo},
                                                             {"reloadExpOnLogin", true},
                                                             {"userExpUpdateTime", int32_t{0}}});
    game.awaitEvent("vorn.experiments.updateUserExperimentsMap");
    mainQueue.drain(std::chrono::seconds(10));

    game.call("Vitals.runtime.initialiseModule",
              EncodableMap{
                  {"config", EncodableMap{{"shouldEnableClientLevelRuntimes", false}, {"attemptSync", true}}},
                  {"syncId", kPlayer}});
    game.call("Vitals.runtime.syncRuntimes", EncodableMap{{"lastRuntimeUpdateAt", int32_t{0}}});
    mainQueue.runUntil(
        [&] {
            const Json map = game.lastEvent("vorn.runtime.updateRuntimeMap");
            return map.is_object() && map.contains("d") && map["d"].contains("r");
        },
        kResultWait);

    // The game plays: N events in batches of 500, the main loop turning between frames.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (long i = 0; i < events;) {
        EncodableList batch;
        for (long end = std::min(events, i + 500); i < end; ++i) batch.emplace_back(gameEvent(i, now));
        game.call("Vitals.track.trackEntries", EncodableMap{{"trackEntries", batch}, {"force", false}});
        mainQueue.runPending();
    }
}

// A JSON-lines Dart script in the harness's format: {"method": m, "args": {...}} and {"wait": ms};
// empty lines and lines starting with "#" are skipped, and "$SERVER" stands for the servers' base
// URL (the worker is "$SERVER/worker"). False when the file cannot be read.
bool playScript(DartGame& game, const std::string& path, const std::string& serverBase) {
    std::ifstream in(path);
    if (!in) return false;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        for (size_t at; (at = text.find("$SERVER")) != std::string::npos;) text.replace(at, 7, serverBase);
        try {
            const auto line = VornHarness::Json::parse(text);
            if (line.contains("method") && line["method"].is_string()) {
                if (line.contains("args")) {
                    game.call(line["method"].get<std::string>(), VornHarness::toValue(line["args"]));
                } else {
                    game.call(line["method"].get<std::string>());
                }
            } else if (line.contains("wait") && line["wait"].is_number_integer()) {
                VornPlatform::MainQueue::shared().runUntil(
                    [] { return false; }, std::chrono::milliseconds(line["wait"].get<int64_t>()));
            } else {
                std::fprintf(stderr, "vorn_demo: script line not understood: %s\n", text.c_str());
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vorn_demo: script line not understood (%s): %s\n", e.what(), text.c_str());
        }
    }
    return true;
}

// What each module delivered to the game, from the events it received; "" when nothing came.
struct ModuleResults {
    std::string consent, appleSignIn, facebookSignIn, variants, runtimeKeys;
    long runtimeKeyCount = 0;
    bool appleSignedIn = false, facebookSignedIn = false;  // the sign-in event tells success
};

std::string dataOf(const Json& event) {
    if (!event.is_object()) return "";
    return event.contains("d") ? event["d"].dump() : event.dump();
}

ModuleResults collectResults(const DartGame& game) {
    ModuleResults r;
    const Json initialised = game.lastEvent("vorn.compliance.onCMPInitialisedCallback");
    const Json layer = game.lastEvent("vorn.compliance.onCMPResponseCallback");
    if (!initialised.is_null() && !layer.is_null())
        r.consent = "initialised " + dataOf(initialised) + "; first layer " + dataOf(layer);
    const Json apple = game.lastEvent("vorn.userAuth.apple.postSignInCallback");
    const Json facebook = game.lastEvent("vorn.userAuth.facebook.postSignInCallback");
    r.appleSignIn = dataOf(apple);
    r.facebookSignIn = dataOf(facebook);
    r.appleSignedIn =
        apple.is_object() && apple.contains("d") && apple["d"].value("success", Json()) == "true";
    r.facebookSignedIn =
        facebook.is_object() && facebook.contains("d") && facebook["d"].value("success", Json()) == 0;
    const Json variants = game.lastEvent("vorn.experiments.updateUserExperimentsMap");
    if (variants.is_object() && variants.contains("d") && variants["d"].is_object() && !variants["d"].empty())
        r.variants = variants["d"].dump();
    const Json runtime = game.lastEvent("vorn.runtime.updateRuntimeMap");
    if (runtime.is_object() && runtime.contains("d") && runtime["d"].contains("r") &&
        runtime["d"]["r"].is_string()) {
        const Json map = Json::parse(runtime["d"]["r"].get<std::string>(), nullptr, false);
        if (map.is_object()) {
            for (const auto& [key, value] : map.items()) {
                r.runtimeKeys += (r.runtimeKeys.empty() ? "" : ", ") + key;
                ++r.runtimeKeyCount;
            }
        }
    }
    return r;
}

// Runs the demo; the folder it made (if any) is removed by the caller.
int runDemo(const Options& options, const std::string& root, bool keepRoot) {
    auto& mainQueue = VornPlatform::MainQueue::shared();
    VornPlatform::AppDirectories::setRoot(root);
    const std::string logPath = root + "/sdk.log";
    LogFile log(logPath);

    // The key table the SDK shares with the maker's server: the given file, or a throw-away one.
    std::unique_ptr<VornTest::KeyTableFixture> throwAwayKeys;
    std::optional<VornTest::ServerKeyTable> table;
    if (options.keyTable) {
        VornCore::VornSettings::setKeyTablePath(*options.keyTable);
        table = readKeyTable(*options.keyTable);
        if (!table) {
            std::cerr << "vorn_demo: cannot read the key table " << *options.keyTable << "\n";
            return 1;
        }
    } else {
        throwAwayKeys = std::make_unique<VornTest::KeyTableFixture>();
        table = throwAwayKeys->current();
    }

    std::unique_ptr<VornTest::LoopbackServer> server;
    ServerRecord record;
    std::string base;
    if (options.serverBase) {
        base = *options.serverBase;
    } else {
        server = std::make_unique<VornTest::LoopbackServer>();
        server->useKeyTable(*table);
        server->onPost("/tracking/rest", record.handler());
        server->onPost("/tracking/neglected_tracking", record.handler());
        VornTest::DemoServerContent::publish(*server, options.filter);
        base = server->baseUrl();
    }
    VornCore::VornSettings::setTrackingServerBase(base);
    VornCore::VornSettings::setConfigServerBase(base + "/misc_web_server/");
    const std::string workerUrl = base + "/worker";

    // The embedding app: the Flutter engine registers the plug-in, then the app starts the SDK
    // with every module on.
    VornPlatform::TestEngine engine;
    // The app's one window, on which the sign-in and consent screens are presented.
    VornPlatform::Application::shared().connectSingleWindow(
        std::make_shared<VornPlatform::ViewController>("game"));
    VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
    auto app = std::make_shared<VornTest::RecordingGameSpecific>();
    app->setGameShortName(kGameShortName);
    app->setBuildNumber("1042");
    app->setRid(kRefId);
    app->setQvId(kQvId);
    using namespace VornFlutterBridge;
    auto config = std::make_shared<VornConfiguration>(
        std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(true, options.filter),
                                       std::make_shared<ExperimentsConfigs>(true),
                                       std::make_shared<RuntimesConfigs>(true)),
        std::make_shared<UsersConfig>(
            true, std::make_shared<UsersAuthConfig>(std::make_shared<AuthLoginMethodsConfig>(true, true))));
    VornBridge::initialise("demo-game", "1", app, VornBridgeConstants::STAGING_ENV(), config);
    auto vitals = BridgeState::vitalsRouterAs<VitalsRouter>();
    const auto tracking = vitals && vitals->trackRouter() ? vitals->trackRouter()->track() : nullptr;
    const auto track = tracking ? tracking->track() : nullptr;
    if (!VornBridge::isInitDone() || !track) {
        std::cerr << "vorn_demo: the SDK did not start (no tracking engine)\n";
        return 1;
    }
    // Let the start-up work finish (with the filter on: its configuration download is applied on
    // the main thread before the game starts playing).
    mainQueue.drain(std::chrono::seconds(10));
    const std::string dbPath = VornCore::DatabaseDriverFactory::databasePath();
    StoreView store(dbPath);
    const long before = std::max(0L, store.rows());  // what an earlier, interrupted run left

    const auto started = Clock::now();
    DartGame game(engine);
    if (options.script) {
        if (!playScript(game, *options.script, base)) {
            std::cerr << "vorn_demo: cannot read the script " << *options.script << "\n";
            return 1;
        }
    } else {
        playBuiltInGame(game, workerUrl, options.events);
    }
    const long trackedEvents = game.tracked();
    const auto trackingStarted = game.trackingStarted().value_or(Clock::now());
    const auto syncArgs = [](bool fromServerAck, bool force) {
        return EncodableMap{
            {"fromServerAck", fromServerAck}, {"force", force}, {"refId", kRefId}, {"qvId", kQvId}};
    };
    // The app goes to the background: a forced save of everything queued; then it comes back.
    VornBridge::onAppPause();
    mainQueue.runUntil([&] { return queued(*track) == 0; }, std::chrono::seconds(120));
    mainQueue.drain(std::chrono::seconds(10));
    VornBridge::onAppResume();
    const long afterIntake = store.rows();
    const long stored = afterIntake - before;
    const double intakeSeconds = std::chrono::duration<double>(Clock::now() - trackingStarted).count();

    // Sync until every stored row is acknowledged: after each acknowledgement once the SDK has
    // deleted what it covered, after a quiet spell forced (saying what failed last).
    const auto deadline = Clock::now() + kWaitLimit;
    std::string head = store.head();
    bool done = StoreView::empty(head) && queued(*track) == 0;
    if (!done) game.call("Vitals.track.syncTracking", syncArgs(false, true));
    auto lastProgress = Clock::now();
    auto lastAcknowledged = Clock::now();
    bool quietReported = false;
    while (!done && Clock::now() < deadline && Clock::now() - lastAcknowledged < kGiveUpLimit) {
        const long acks = record.acknowledgements();
        mainQueue.runUntil([&] { return record.acknowledgements() > acks; }, std::chrono::milliseconds(5));
        mainQueue.runPending();
        const std::string nowHead = store.head();
        const bool answered = !server || record.acknowledgements() >= record.requests();
        if (nowHead != head && nowHead != "?") {
            head = nowHead;
            lastProgress = Clock::now();
            lastAcknowledged = lastProgress;
            quietReported = false;
            if (StoreView::empty(head) && queued(*track) == 0) {
                done = true;
                break;
            }
            if (answered) game.call("Vitals.track.syncTracking", syncArgs(true, false));
        } else if (Clock::now() - lastProgress > kQuietLimit) {
            if (!quietReported) {
                const std::string failure = log.lastFailure();
                std::fprintf(stderr, "vorn_demo: nothing acknowledged for %lld s; last failure: %s\n",
                             static_cast<long long>(kQuietLimit.count()),
                             failure.empty() ? "none logged" : failure.c_str());
                quietReported = true;
            }
            lastProgress = Clock::now();
            game.call("Vitals.track.syncTracking", syncArgs(false, true));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double trackingSeconds = std::chrono::duration<double>(Clock::now() - trackingStarted).count();
    mainQueue.drain(std::chrono::seconds(5));
    const long left = store.rows();
    const long stillQueued = static_cast<long>(queued(*track));
    const long lost = static_cast<long>(dropped(*track));
    const long acknowledged = before + std::max(0L, afterIntake - before) - left;
    store.close();
    const ModuleResults results = collectResults(game);

    // Besides the game's events the SDK tracks its own counter events (the experiment module's
    // "allocate" events among them), so at least every event of the game must be stored.
    const long toDeliver = before + trackedEvents;
    const bool delivered = done && left == 0 && stillQueued == 0 && lost == 0 && stored >= trackedEvents &&
                           (!server || record.distinctRecords() >= toDeliver);

    std::printf("Vorn SDK %s main job (%s)\n", VornCore::Version::getNativeSdkVersion().c_str(),
                VornCore::VornConstants::getEnvString().c_str());
    std::printf("  servers:            %s%s\n", base.c_str(), server ? " (embedded loopback server)" : "");
    std::printf("  game:               %s\n", options.script ? options.script->c_str() : "built-in");
    if (options.filter) std::printf("  sampling filter:    on\n");
    std::printf("tracking\n");
    if (before > 0) std::printf("  picked up:          %ld rows stored by an earlier run\n", before);
    std::printf("  events tracked:     %ld (through Vitals.track.trackEntries)\n", trackedEvents);
    std::printf("  rows stored:        %ld (the game's events and the SDK's own counter events)\n", stored);
    std::printf("  rows acknowledged:  %ld (deleted after acknowledgements)\n", acknowledged);
    std::printf("  events dropped:     %ld\n", lost);
    std::printf("  left:               %ld rows stored, %ld events queued\n", left, stillQueued);
    if (server) {
        std::printf(
            "  server received:    %ld batches (%ld with a valid signature), %ld records, %ld distinct\n",
            record.requests(), record.signedRequests(), record.records(), record.distinctRecords());
        std::printf("  server answered:    %ld acknowledgements\n", record.acknowledgements());
        if (options.filter) {
            std::printf("  sampled out:        %zu uploads to /tracking/neglected_tracking\n",
                        server->requests("/tracking/neglected_tracking").size());
        }
    }
    // A module whose routes this build lacks is named as such, so a missing result is not taken
    // for a failure of the module itself.
    const bool signInRoutes = BridgeState::usersRouter() != nullptr;
    const bool consentRoutes = BridgeState::complianceRouter() != nullptr;
    const auto show = [](const char* label, const std::string& value, bool routed = true) {
        std::printf("  %-19s %s\n", label,
                    !value.empty() ? value.c_str()
                    : routed       ? "MISSING"
                                   : "MISSING (no router for these routes in this build)");
    };
    std::printf("experiments\n");
    show("player's variants:", results.variants);
    std::printf("runtimes\n");
    show("keys received:", results.runtimeKeys.empty()
                               ? ""
                               : std::to_string(results.runtimeKeyCount) + " (" + results.runtimeKeys + ")");
    std::printf("sign-in\n");
    show("Apple:", results.appleSignIn, signInRoutes);
    std::printf("  %-19s %zu\n", "Firebase hand-offs:", app->firebaseCalls().size());
    show("Facebook:", results.facebookSignIn, signInRoutes);
    std::printf("consent\n");
    show("result:", results.consent, consentRoutes);
    std::printf("time\n");
    std::printf("  time taken:         %.2f s (first Dart call to last acknowledgement)\n", seconds);
    std::printf(
        "  tracking:           %.2f s (first event to last acknowledgement; intake and save %.2f s)\n",
        trackingSeconds, intakeSeconds);
    std::printf("  events per second:  %.0f\n",
                trackingSeconds > 0 ? static_cast<double>(trackedEvents) / trackingSeconds : 0.0);
    std::printf("  microseconds/event: %.2f\n",
                trackedEvents > 0 ? trackingSeconds * 1e6 / static_cast<double>(trackedEvents) : 0.0);
    if (keepRoot) {
        std::printf("  app folder (kept):  %s\n", root.c_str());
        std::printf("  database:           %s\n", dbPath.c_str());
        std::printf("  sdk log:            %s\n", logPath.c_str());
    }
    int rc = 0;
    if (!delivered) {
        std::fprintf(stderr,
                     "vorn_demo: not every event was delivered (%ld rows stored, %ld queued, %ld dropped)\n",
                     left, stillQueued, lost);
        rc = 1;
    } else {
        std::printf("every event acknowledged\n");
    }
    std::vector<std::string> missing;
    if (results.variants.empty()) missing.push_back("experiments");
    if (results.runtimeKeys.empty()) missing.push_back("runtimes");
    if (results.appleSignIn.empty()) missing.push_back("Apple sign-in");
    if (results.facebookSignIn.empty()) missing.push_back("Facebook sign-in");
    if (results.consent.empty()) missing.push_back("consent");
    if (!results.appleSignIn.empty() && !results.appleSignedIn)
        missing.push_back("Apple sign-in (it failed)");
    if (!results.facebookSignIn.empty() && !results.facebookSignedIn)
        missing.push_back("Facebook sign-in (it failed)");
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
        std::fprintf(stderr, "vorn_demo: no result, or a failed one, from: %s\n", list.c_str());
        rc = 1;
    } else {
        std::printf("every module answered\n");
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: vorn_demo [--events N] [--server-base URL] [--key-table FILE] [--app-root DIR] "
                     "[--filter]\n";
        return 2;
    }
    // The app's sandbox: the given folder, kept; else a fresh one, removed at the end.
    std::string root;
    const bool keepRoot = options->appRoot.has_value();
    if (keepRoot) {
        root = *options->appRoot;
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
    } else {
        root = (std::filesystem::temp_directory_path() / "vorn-demo-XXXXXX").string();
        if (!mkdtemp(root.data())) {
            std::cerr << "vorn_demo: cannot make the app's folder\n";
            return 1;
        }
    }
    const int rc = runDemo(*options, root, keepRoot);
    if (!keepRoot) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}
