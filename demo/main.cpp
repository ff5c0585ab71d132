// vorn_demo: a host of the SDK that plays the embedding app and a game. It starts the maker's
// tracking server in-process (a loopback server of the test kit) unless --server-base names another,
// makes a throw-away key table, registers the provider layer and creates the core in staging, tracks
// N events through TrackBridge, saves, syncs until the server has acknowledged every stored row
// (bounded), and prints a short report. With --filter the sampling filter is on, and the embedded
// server also serves a sample filter configuration: one rule that samples "level_end" events per
// device (half of all devices keep them; on the others they are reported to the sampled-out path).
//
//   vorn_demo [--events N] [--server-base URL] [--filter]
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
#include <optional>
#include <set>
#include <string>

#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "SqliteFileReader.h"
#include "VornProviderIntegration.h"
#include "appdirs/AppDirectories.h"
#include "client/TrackBridge.h"
#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "core/configProvider/VornSettings.h"
#include "core/constants/Version.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/track/Track.h"
#include "dispatch/MainQueue.h"
#include "log/SystemLog.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRefId = "demo-rid";
constexpr const char* kQvId = "demo-qv";
constexpr auto kWaitLimit = std::chrono::minutes(2);
// Without an acknowledgement for this long, the next sync is forced (a lost reply, a slow server).
constexpr auto kQuietLimit = std::chrono::seconds(5);

struct Options {
    long events = 10000;
    std::optional<std::string> serverBase;
    bool filter = false;
};

// The sample filter configuration the embedded server serves with --filter: rule 1, version 1,
// matching every "level_end" event, weight 10, sampled-out events reported, kept on half of all
// devices.
constexpr const char* kSampleFilterConfig =
    R"({"lu":1700000000,"schema":[{"k":"tid"},{"k":"version"},{"k":"cl"},{"k":"cn"},{"k":"b"},{"k":"k"},)"
    R"({"k":"p"},{"k":"c"},{"k":"o"},{"k":"f"},{"k":"g"},{"k":"s"},{"k":"weight"},{"k":"sync"},{"k":"p"}],)"
    R"("config":[[1,1,"*","*","*","level_end","*","*","*","*","*","*",10,1,0.5]]})";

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
        } else if (arg == "--filter") {
            options.filter = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The game-specific callbacks of the embedding app.
class DemoApp : public VornCore::IVornBridgeSpecific {
  public:
    void analyticsLogEvent(const std::string&,
                           const std::optional<std::map<std::string, std::string>>&) override {}
    void analyticsLogException(std::exception_ptr) override { ++exceptions; }
    void appleFirebaseAuthentication(const std::string&, const std::string&) override {}
    std::string getBuildNumber() override { return "1042"; }
    std::string getFlutterDocumentDirPath() override {
        return VornPlatform::AppDirectories::documents().value_or("");
    }
    std::string getFlutterGameShortName() override { return "demo"; }
    std::string loadFromLocalStorage(const std::string&) override { return ""; }
    void setToLocalStorage(const std::string&, const std::string&) override {}
    void trackCounter(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&) override {}

    std::atomic<int> exceptions{0};
};

// The SDK's log goes to a file in the app's folder; the lines of the upload are counted on the way.
class LogTally {
  public:
    explicit LogTally(const std::string& path) : file_(path) {
        VornPlatform::SystemLog::setSink([this](std::string_view line) { take(line); });
    }
    ~LogTally() { VornPlatform::SystemLog::setSink(nullptr); }

    long batchesSent() const { return batches_.load(); }
    long acknowledgements() const { return acks_.load(); }
    long rowsAcknowledged() const { return rows_.load(); }

  private:
    void take(std::string_view line) {
        file_ << line << '\n';
        static constexpr std::string_view kBatch = "[Vorn>vorn.track] => processTracking ";
        static constexpr std::string_view kAck = "[Vorn>vorn.track] => respHandler 1: savedCount => ";
        if (line.substr(0, kBatch.size()) == kBatch) ++batches_;
        if (line.substr(0, kAck.size()) == kAck) {
            ++acks_;
            const std::string rest(line.substr(kAck.size()));
            if (rest.find(" : success => true") != std::string::npos)
                rows_ += std::strtol(rest.c_str(), nullptr, 10);
        }
        // The acknowledgement of an upload of sampled-out events.
        static constexpr std::string_view kFilteredAck =
            "[Vorn>vorn.tracking_filtration] => trFilterRespHandler success, action, data :  true, sync, {";
        static constexpr std::string_view kSaved = "savedCount=";
        if (line.substr(0, kFilteredAck.size()) == kFilteredAck) {
            ++acks_;
            const auto at = line.find(kSaved);
            if (at != std::string_view::npos)
                rows_ += std::strtol(std::string(line.substr(at + kSaved.size())).c_str(), nullptr, 10);
        }
    }

    std::ofstream file_;
    std::atomic<long> batches_{0};
    std::atomic<long> acks_{0};
    std::atomic<long> rows_{0};
};

// Rows of both event tables, read through a connection of the host's own; -1 while the database
// cannot be read.
long rowsLeft(const std::string& dbPath) {
    try {
        VornTest::SqliteFileReader db(dbPath);
        return static_cast<long>(
            db.integer(
                  "SELECT (SELECT COUNT(*) FROM tracking_data) + (SELECT COUNT(*) FROM filtered_tracking)")
                .value_or(0));
    } catch (const std::exception&) {
        return -1;
    }
}

VornCore::TrackBridge::TrackingMap gameEvent(long i, int64_t now) {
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

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: vorn_demo [--events N] [--server-base URL] [--filter]\n";
        return 2;
    }
    auto& mainQueue = VornPlatform::MainQueue::shared();

    // A fresh app sandbox, and the SDK's log in it.
    std::string root = (std::filesystem::temp_directory_path() / "vorn-demo-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::cerr << "vorn_demo: cannot make the app's folder\n";
        return 1;
    }
    VornPlatform::AppDirectories::setRoot(root);
    LogTally tally(root + "/sdk.log");

    // The maker's server, and the key table the SDK shares with it.
    VornTest::KeyTableFixture keys;
    std::unique_ptr<VornTest::LoopbackServer> server;
    std::string base;
    if (options->serverBase) {
        base = *options->serverBase;
    } else {
        server = std::make_unique<VornTest::LoopbackServer>();
        server->useKeyTable(keys.current());
        base = server->baseUrl();
        if (options->filter) {
            // Staging reads the filter configuration from the testing folder of the config server.
            server->putFile("misc_web_server/configs-testing/prod/trackingFilter/demo/config.json",
                            kSampleFilterConfig);
        }
    }
    VornCore::VornSettings::setTrackingServerBase(base);
    VornCore::VornSettings::setConfigServerBase(base + "/misc_web_server/");

    // The app's start-up: providers first, then the core in staging, then the tracking facade.
    PlovaCode::VornProviderIntegration::initialize();
    auto app = std::make_shared<DemoApp>();
    auto vorn = VornCore::Vorn::create("demo-game", "1", app, VornCore::VornConstants::STAGING_ENV);
    if (!vorn) {
        std::cerr << "vorn_demo: the core could not be created\n";
        return 1;
    }
    VornCore::TrackBridge tracking(options->filter);
    if (!tracking.track()) {
        std::cerr << "vorn_demo: the tracking engine could not be created\n";
        return 1;
    }
    // Let the start-up work finish (with the filter on: its configuration download is applied on
    // the main thread before the game starts playing).
    mainQueue.drain(std::chrono::seconds(10));
    const std::string dbPath = VornCore::DatabaseDriverFactory::databasePath();

    // The game plays: N events, the host's main loop turning between frames.
    const auto started = Clock::now();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (long i = 0; i < options->events; ++i) {
        tracking.trackEntry(gameEvent(i, now));
        if (i % 500 == 499) mainQueue.runPending();
    }
    tracking.save(true);
    mainQueue.runUntil([&] { return tracking.track()->pendingTracking().empty(); }, std::chrono::seconds(60));

    // Sync until every stored row is acknowledged: after each acknowledgement at once, after a quiet
    // spell forced.
    const auto deadline = started + kWaitLimit;
    tracking.syncTracking(false, true, kRefId, kQvId);
    long acks = 0;
    auto lastProgress = Clock::now();
    bool done = false;
    while (Clock::now() < deadline) {
        mainQueue.runUntil([&] { return tally.acknowledgements() > acks; }, std::chrono::milliseconds(200));
        mainQueue.drain(std::chrono::seconds(5));
        if (rowsLeft(dbPath) == 0 && tracking.track()->pendingTracking().empty()) {
            done = true;
            break;
        }
        if (tally.acknowledgements() > acks) {
            acks = tally.acknowledgements();
            lastProgress = Clock::now();
            tracking.syncTracking(true, false, kRefId, kQvId);
        } else if (Clock::now() - lastProgress > kQuietLimit) {
            lastProgress = Clock::now();
            tracking.syncTracking(false, true, kRefId, kQvId);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    mainQueue.drain(std::chrono::seconds(5));
    const long left = rowsLeft(dbPath) + static_cast<long>(tracking.track()->pendingTracking().size());

    std::printf("Vorn SDK %s tracking demo (%s)\n", VornCore::Version::getNativeSdkVersion().c_str(),
                VornCore::VornConstants::getEnvString().c_str());
    std::printf("  tracking server:    %s%s\n", base.c_str(), server ? " (embedded loopback server)" : "");
    std::printf("  events tracked:     %ld\n", options->events);
    if (options->filter) std::printf("  sampling filter:    on\n");
    std::printf("  batches sent:       %ld\n", tally.batchesSent());
    std::printf("  rows acknowledged:  %ld\n", tally.rowsAcknowledged());
    std::printf("  rows left:          %ld\n", left);
    if (server && options->filter) {
        std::printf("  sampled out:        %zu uploads to /tracking/neglected_tracking\n",
                    server->requests("/tracking/neglected_tracking").size());
    }
    std::printf("  time taken:         %.2f s\n", seconds);
    std::printf("  events per second:  %.0f\n",
                seconds > 0 ? static_cast<double>(options->events) / seconds : 0.0);
    std::printf("  database:           %s\n", dbPath.c_str());
    std::printf("  sdk log:            %s/sdk.log\n", root.c_str());
    if (server) {
        std::multiset<std::string> records;
        size_t signed_ = 0;
        auto requests = server->requests("/tracking/rest");
        const auto sampledOut = server->requests("/tracking/neglected_tracking");
        requests.insert(requests.end(), sampledOut.begin(), sampledOut.end());
        for (const auto& r : requests) {
            if (r.signatureValid == std::optional<bool>(true)) ++signed_;
            const std::string tr =
                r.message.is_object() && r.message.contains("d") ? r.message["d"].value("tr", "") : "";
            for (size_t start = 0, end; (end = tr.find('^', start)) != std::string::npos; start = end + 1)
                records.insert(tr.substr(start, end - start + 1));
        }
        std::printf(
            "  server received:    %zu records (%zu distinct) in %zu requests, %zu with a valid signature\n",
            records.size(), std::set<std::string>(records.begin(), records.end()).size(), requests.size(),
            signed_);
    }
    if (!done || left != 0) {
        std::fprintf(stderr, "vorn_demo: %ld rows are still waiting for an acknowledgement\n", left);
        return 1;
    }
    std::printf("every event acknowledged\n");
    return 0;
}
