// vorn_demo: a host of the SDK that plays the embedding app and a game. It starts the maker's
// tracking server in-process (a loopback server of the test kit) unless --server-base names another,
// takes the key table from --key-table (or VORN_KEY_TABLE) or makes a throw-away one, registers the
// provider layer and creates the core in staging, tracks N events through TrackBridge, saves, syncs
// until every stored row is acknowledged (bounded), and prints a report that accounts for every
// event: tracked, stored, acknowledged (rows deleted after acknowledgements), dropped, left, and
// with the embedded server the batches, acknowledgements and distinct records it received. It exits
// 0 only when every event was delivered. With --filter the sampling filter is on, and the embedded
// server also serves a sample filter configuration: one rule that samples "level_end" events per
// device (half of all devices keep them; on the others they are reported to the sampled-out path).
// With --app-root DIR (or VORN_APP_ROOT) the app's folder is kept, so a later run picks up what an
// interrupted one stored; otherwise the folder and key table the demo made are removed at the end.
//
//   vorn_demo [--events N] [--server-base URL] [--key-table FILE] [--app-root DIR] [--filter]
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
};

// The sample filter configuration the embedded server serves with --filter: rule 1, version 1,
// matching every "level_end" event, weight 10, sampled-out events reported, kept on half of all
// devices.
constexpr const char* kSampleFilterConfig =
    R"({"lu":1700000000,"schema":[{"k":"tid"},{"k":"version"},{"k":"cl"},{"k":"cn"},{"k":"b"},{"k":"k"},)"
    R"({"k":"p"},{"k":"c"},{"k":"o"},{"k":"f"},{"k":"g"},{"k":"s"},{"k":"weight"},{"k":"sync"},{"k":"p"}],)"
    R"("config":[[1,1,"*","*","*","level_end","*","*","*","*","*","*",10,1,0.5]]})";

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

size_t queued(const VornCore::Track& track) {
    return track.pendingTracking().size() + track.pendingFilteredTracking().size();
}

uint64_t dropped(const VornCore::Track& track) {
    const auto repository = track.trackingRepository();
    return repository->droppedEntries(VornCore::TableType::TRACKING_DATA) +
           repository->droppedEntries(VornCore::TableType::TR_FILTER);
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
        base = server->baseUrl();
        if (options.filter) {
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
    VornCore::TrackBridge tracking(options.filter);
    const auto track = tracking.track();
    if (!track) {
        std::cerr << "vorn_demo: the tracking engine could not be created\n";
        return 1;
    }
    // Let the start-up work finish (with the filter on: its configuration download is applied on
    // the main thread before the game starts playing).
    mainQueue.drain(std::chrono::seconds(10));
    const std::string dbPath = VornCore::DatabaseDriverFactory::databasePath();
    StoreView store(dbPath);
    const long before = std::max(0L, store.rows());  // what an earlier, interrupted run left

    // The game plays: N events, the host's main loop turning between frames.
    const auto started = Clock::now();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (long i = 0; i < options.events; ++i) {
        tracking.trackEntry(gameEvent(i, now));
        if (i % 500 == 499) mainQueue.runPending();
    }
    tracking.save(true);
    mainQueue.runUntil([&] { return queued(*track) == 0; }, std::chrono::seconds(120));
    mainQueue.drain(std::chrono::seconds(10));
    const long afterIntake = store.rows();
    const long stored = afterIntake - before;
    const double intakeSeconds = std::chrono::duration<double>(Clock::now() - started).count();

    // Sync until every stored row is acknowledged: after each acknowledgement once the SDK has
    // deleted what it covered, after a quiet spell forced (saying what failed last).
    const auto deadline = Clock::now() + kWaitLimit;
    std::string head = store.head();
    bool done = StoreView::empty(head) && queued(*track) == 0;
    if (!done) tracking.syncTracking(false, true, kRefId, kQvId);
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
            if (answered) tracking.syncTracking(true, false, kRefId, kQvId);
        } else if (Clock::now() - lastProgress > kQuietLimit) {
            if (!quietReported) {
                const std::string failure = log.lastFailure();
                std::fprintf(stderr, "vorn_demo: nothing acknowledged for %lld s; last failure: %s\n",
                             static_cast<long long>(kQuietLimit.count()),
                             failure.empty() ? "none logged" : failure.c_str());
                quietReported = true;
            }
            lastProgress = Clock::now();
            tracking.syncTracking(false, true, kRefId, kQvId);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    mainQueue.drain(std::chrono::seconds(5));
    const long left = store.rows();
    const long stillQueued = static_cast<long>(queued(*track));
    const long lost = static_cast<long>(dropped(*track));
    const long acknowledged = before + std::max(0L, afterIntake - before) - left;
    store.close();

    const long toDeliver = before + options.events;
    const bool delivered = done && left == 0 && stillQueued == 0 && lost == 0 && stored == options.events &&
                           (!server || record.distinctRecords() >= toDeliver);

    std::printf("Vorn SDK %s tracking demo (%s)\n", VornCore::Version::getNativeSdkVersion().c_str(),
                VornCore::VornConstants::getEnvString().c_str());
    std::printf("  tracking server:    %s%s\n", base.c_str(), server ? " (embedded loopback server)" : "");
    if (options.filter) std::printf("  sampling filter:    on\n");
    if (before > 0) std::printf("  picked up:          %ld rows stored by an earlier run\n", before);
    std::printf("  events tracked:     %ld\n", options.events);
    std::printf("  rows stored:        %ld\n", stored);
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
    std::printf("  intake and save:    %.2f s\n", intakeSeconds);
    std::printf("  time taken:         %.2f s\n", seconds);
    std::printf("  events per second:  %.0f\n",
                seconds > 0 ? static_cast<double>(options.events) / seconds : 0.0);
    std::printf("  microseconds/event: %.2f\n",
                options.events > 0 ? seconds * 1e6 / static_cast<double>(options.events) : 0.0);
    if (keepRoot) {
        std::printf("  app folder (kept):  %s\n", root.c_str());
        std::printf("  database:           %s\n", dbPath.c_str());
        std::printf("  sdk log:            %s\n", logPath.c_str());
    }
    if (!delivered) {
        std::fprintf(stderr,
                     "vorn_demo: not every event was delivered (%ld rows stored, %ld queued, %ld dropped)\n",
                     left, stillQueued, lost);
        return 1;
    }
    std::printf("every event acknowledged\n");
    return 0;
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
