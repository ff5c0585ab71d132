// vorn_demo: the main job. It plays an embedding app that starts the SDK with every module on
// (VornBridge::initialise) and a Dart game that talks to the SDK only through the method channel
// "vorn_sdk_flutter_bridge" and its standard codec (the Flutter embedding stand-in). The game
// starts consent and shows its first layer, signs in with Apple and with Facebook (the platform
// stand-ins answer; the app answers the Firebase step through the auth proxy), initialises
// experiments and fetches the player's assignments from the experiment worker, initialises
// runtimes and syncs the runtime document, tracks N events, the app pauses (a forced save), and
// the game syncs until the server has acknowledged every stored row. The report (DemoReport)
// accounts for every event and gives each module's result with the evidence it rests on; the
// demo exits 0 only when every event was delivered and every module's result arrived (for
// experiments: the worker's reply was applied).
//
// The maker's servers run in-process (a loopback server of the test kit: the tracking paths, the
// experiment worker, the experiment definitions, the runtime and filter documents) unless
// --server-base names another server, at which every server setting then points (the worker at
// <base>/worker). With --app-root DIR (or VORN_APP_ROOT) the app's folder is kept, so a later run
// picks up what an interrupted one stored; otherwise the folder and key table the demo made are
// removed at the end. The SDK's own standard-output lines are shown behind a label; its log goes
// to sdk.log in the app's folder. `vorn_demo --help` lists the options and exit statuses.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "BridgeState.h"
#include "DartGame.h"
#include "DemoOptions.h"
#include "DemoReport.h"
#include "DemoServerContent.h"
#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "PlovaVornSdkFlutterBridgePlugin.h"
#include "RecordingGameSpecific.h"
#include "SdkLog.h"
#include "SdkOutput.h"
#include "ServerRecord.h"
#include "StoreView.h"
#include "TrackingProbe.h"
#include "VornBridge.h"
#include "VornBridgeConstants.h"
#include "VornConfiguration.h"
#include "appdirs/AppDirectories.h"
#include "client/VornConstants.h"
#include "core/configProvider/VornSettings.h"
#include "core/constants/Version.h"
#include "dispatch/MainQueue.h"
#include "ui/Application.h"
#include "ui/ViewController.h"

namespace {

using VornDemo::DartGame;
using VornDemo::DemoOptions;
using VornDemo::DemoReport;
using VornFlutterBridge::VornBridge;
using VornTest::TrackingProbe;
using Clock = std::chrono::steady_clock;

constexpr auto kWaitLimit = std::chrono::minutes(10);
// Without an acknowledgement for this long, the demo says what failed last and forces a sync (a
// lost reply, a slow or failing server).
constexpr auto kQuietLimit = std::chrono::seconds(3);
// How long the SDK may take to finish what it started (the main queue and its pools idle).
constexpr auto kSettleLimit = std::chrono::seconds(10);
// The label of the lines the SDK itself prints on standard output.
constexpr const char* kSdkStdoutLabel = "[printed by the SDK] ";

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

// The header of one run in sdk.log: the local time and the process.
std::string runHeader() {
    const std::time_t now = std::time(nullptr);
    char when[64] = "";
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string("=== vorn_demo run, ") + when + ", process " + std::to_string(::getpid()) + " ===";
}

// The embedding app: the Flutter engine registers the plug-in, then the app starts the SDK with
// every module on. False when the SDK did not start.
bool startSdk(VornPlatform::TestEngine& engine, const std::shared_ptr<VornTest::RecordingGameSpecific>& app,
              bool filter) {
    // The app's one window, on which the sign-in and consent screens are presented.
    VornPlatform::Application::shared().connectSingleWindow(
        std::make_shared<VornPlatform::ViewController>("game"));
    VornFlutterBridge::PlovaVornSdkFlutterBridgePlugin::registerWithRegistrar(&engine.registrar());
    app->setGameShortName(VornTest::DemoServerContent::GAME_SHORT_NAME);
    app->setBuildNumber("1042");
    app->setRid(DartGame::REF_ID);
    app->setQvId(DartGame::QV_ID);
    using namespace VornFlutterBridge;
    auto config = std::make_shared<VornConfiguration>(
        std::make_shared<VitalsConfig>(std::make_shared<TrackingConfigs>(true, filter),
                                       std::make_shared<ExperimentsConfigs>(true),
                                       std::make_shared<RuntimesConfigs>(true)),
        std::make_shared<UsersConfig>(
            true, std::make_shared<UsersAuthConfig>(std::make_shared<AuthLoginMethodsConfig>(true, true))));
    VornBridge::initialise("demo-game", "1", app, VornBridgeConstants::STAGING_ENV(), config);
    return VornBridge::isInitDone() && TrackingProbe::running();
}

// What the sync phase found.
struct SyncOutcome {
    bool done = false;  // the database and the in-memory queues ran empty
};

// Syncs until every stored row is acknowledged: after each acknowledgement once the SDK has
// deleted what it covered, after a quiet spell forced (saying what failed last). The demo waits
// on what the SDK does, not on the clock: the store is read again when the SDK has committed a
// write to its tracking tables (the delete of what an acknowledgement covered), counted from
// before the store's last read, so that no write between a read and the next wait is missed.
SyncOutcome syncUntilAcknowledged(DartGame& game, VornDemo::StoreView& store,
                                  const VornDemo::ServerRecord* record, const VornDemo::SdkLog& log,
                                  std::chrono::seconds giveUp) {
    auto& mainQueue = VornPlatform::MainQueue::shared();
    const auto emptied = [](const std::optional<std::string>& head) {
        return head && VornDemo::StoreView::empty(*head) && TrackingProbe::queuedEvents() == 0;
    };
    SyncOutcome outcome;
    TrackingProbe::watchWrites();
    uint64_t writesSeen = TrackingProbe::writes();
    std::optional<std::string> head = store.head();
    outcome.done = emptied(head);
    if (!outcome.done) game.syncTracking(false, true);
    const auto deadline = Clock::now() + kWaitLimit;
    auto lastProgress = Clock::now();
    auto lastAcknowledged = Clock::now();
    bool quietReported = false;
    while (!outcome.done && Clock::now() < deadline && Clock::now() - lastAcknowledged < giveUp) {
        mainQueue.runUntil([&] { return TrackingProbe::writes() != writesSeen; }, kQuietLimit);
        writesSeen = TrackingProbe::writes();
        const std::optional<std::string> nowHead = store.head();
        const bool answered = !record || record->acknowledgements() >= record->requests();
        if (nowHead && nowHead != head) {
            head = nowHead;
            lastProgress = Clock::now();
            lastAcknowledged = lastProgress;
            quietReported = false;
            outcome.done = emptied(head);
            if (!outcome.done && answered) game.syncTracking(true, false);
        } else if (Clock::now() - lastProgress > kQuietLimit) {
            if (!quietReported) {
                const std::string failure =
                    nowHead ? log.lastFailure() : "database unreadable: " + store.error();
                std::fprintf(stderr, "vorn_demo: nothing acknowledged for %lld s; last failure: %s\n",
                             static_cast<long long>(kQuietLimit.count()),
                             failure.empty() ? "none logged" : failure.c_str());
                quietReported = true;
            }
            lastProgress = Clock::now();
            game.syncTracking(false, true);
        }
    }
    return outcome;
}

// Runs the demo; the folder it made (if any) is removed by the caller.
int runDemo(const DemoOptions& options, const std::string& root, bool keepRoot) {
    auto& mainQueue = VornPlatform::MainQueue::shared();
    VornDemo::SdkOutput sdkOutput(kSdkStdoutLabel);
    VornPlatform::AppDirectories::setRoot(root);
    const std::string logPath = root + "/sdk.log";
    VornDemo::SdkLog log(logPath, runHeader());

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
    VornDemo::ServerRecord record;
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

    VornPlatform::TestEngine engine;
    auto app = std::make_shared<VornTest::RecordingGameSpecific>();
    if (!startSdk(engine, app, options.filter)) {
        std::cerr << "vorn_demo: the SDK did not start (no tracking engine)\n";
        return 1;
    }
    // Let the start-up work finish (with the filter on: its configuration download is applied on
    // the main thread before the game starts playing).
    mainQueue.drain(kSettleLimit);
    DemoReport::Facts facts;
    facts.databasePath = TrackingProbe::databasePath();
    VornDemo::StoreView store(facts.databasePath);
    facts.before = store.rows();  // what an earlier, interrupted run left

    const auto started = Clock::now();
    DartGame game(engine);
    if (options.script) {
        if (!game.playScript(*options.script, base)) {
            std::cerr << "vorn_demo: cannot read the script " << *options.script << "\n";
            return 1;
        }
    } else {
        game.playBuiltIn(base + VornTest::DemoServerContent::WORKER_PATH, options.events);
    }
    const auto trackingStarted = game.trackingStarted().value_or(Clock::now());
    // The app goes to the background: a forced save of everything queued; then it comes back.
    // Each round lets the saves run to their end; events still queued after a round that stored
    // none are not stored by waiting longer (a database that cannot be written).
    VornBridge::onAppPause();
    for (uint64_t queued = TrackingProbe::queuedEvents(), previous = UINT64_MAX;
         queued > 0 && queued < previous; previous = queued, queued = TrackingProbe::queuedEvents())
        mainQueue.drain(kSettleLimit);
    VornBridge::onAppResume();
    facts.afterIntake = store.rows();
    facts.intakeSeconds = std::chrono::duration<double>(Clock::now() - trackingStarted).count();

    const SyncOutcome sync =
        syncUntilAcknowledged(game, store, server ? &record : nullptr, log, options.giveUp);
    facts.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    facts.trackingSeconds = std::chrono::duration<double>(Clock::now() - trackingStarted).count();
    mainQueue.drain(std::chrono::seconds(5));
    facts.left = store.rows();
    facts.storeError = store.error();
    store.close();

    facts.servers = base;
    facts.embedded = server != nullptr;
    facts.game = options.script ? *options.script : "built-in";
    facts.filter = options.filter;
    facts.tracked = game.tracked();
    facts.queued = static_cast<long>(TrackingProbe::queuedEvents());
    facts.dropped = static_cast<long>(TrackingProbe::droppedEvents());
    facts.syncsDone = sync.done;
    facts.record = server ? &record : nullptr;
    if (server) facts.workerHolds = server->workerAssignments(VornTest::DemoServerContent::PLAYER);
    facts.results = game.results();
    facts.experimentsFailure = log.lastFailureAbout("xperiment");
    facts.firebaseHandOffs = static_cast<long>(app->firebaseCalls().size());
    facts.signInRoutes = VornFlutterBridge::BridgeState::usersRouter() != nullptr;
    facts.consentRoutes = VornFlutterBridge::BridgeState::complianceRouter() != nullptr;
    if (keepRoot) facts.keptRoot = root;
    facts.logPath = logPath;

    // The SDK's lines first, then the report on the real standard output.
    sdkOutput.finish();
    const DemoReport report(sdkOutput.report(), stderr);
    return report.print(facts, "Vorn SDK " + VornCore::Version::getNativeSdkVersion() + " main job (" +
                                   VornCore::VornConstants::getEnvString() + ")");
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = DemoOptions::parse(argc, argv);
    if (!options) {
        std::cerr << DemoOptions::usage();
        return 2;
    }
    if (options->help) {
        std::cout << DemoOptions::usage();
        return 0;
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
