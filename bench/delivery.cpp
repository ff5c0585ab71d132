// Delivery from the first event to the last acknowledgement, the SDK against a raw pipeline with the
// same commit pattern, both in this process and against the same loopback tracking server:
//   SDK            events through the tracking facade, a forced save (as when the app pauses),
//                  then syncs until the server has acknowledged every stored row: the first
//                  forced, each next one as soon as the acknowledged rows are deleted (the state
//                  the SDK's database reports, waited for without polling)
//   raw pipeline   the same records inserted with one prepared statement in transactions of the
//                  store's batch size, then in a loop: read the next upload batch with a prepared
//                  select, POST it as a tracking form, read the acknowledgement, delete the batch's
//                  rows in one statement; on a database with the PRAGMAs of the SDK's own
//                  connection, read from it at start-up so that both follow any change to them
//   SDK, FULL      the SDK's delivery with the tracking database's earlier setting, synchronous=FULL
//                  (the log synced at every commit), on the same connection
//   SDK, before    the main job's delivery before it was reworked, from the costs measured then
//                  that are settings now: synchronous=FULL, checkpoints inside the commits, every
//                  acknowledgement compressed, the table's head polled every 5 ms for each delete
// Printed at the end: the times per event (medians of repetitions interleaved at random), the
// SDK's against the raw pipeline's (target <= 1.33), against the earlier delivery (target <= 0.5)
// beside the raw pipeline's against it, and against its own with synchronous=FULL alone.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchFigures.h"
#include "KeyTableFixture.h"
#include "LoopbackServer.h"
#include "RecordingHostCallbacks.h"
#include "SdkTest.h"
#include "SqliteFileReader.h"
#include "TrackingProbe.h"
#include "VornProviderIntegration.h"
#include "appdirs/AppDirectories.h"
#include "client/TrackBridge.h"
#include "client/Vorn.h"
#include "core/configProvider/VornSettings.h"
#include "core/vitals/databaseManager/AppDatabaseSchema.h"
#include "core/vitals/databaseManager/DatabaseDriverFactory.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/databaseManager/SqlCursor.h"
#include "core/vitals/databaseManager/SqlDriver.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackConstants.h"
#include "core/vitals/track/TrackingEntry.h"
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"

using namespace VornCore;

namespace {

// 20 upload batches of 500 rows per repetition.
constexpr int kEvents = 10000;
constexpr const char* kRefId = "bench-rid";
constexpr const char* kQvId = "bench-qv";
constexpr const char* kRestPath = "/tracking/rest";
constexpr auto kDeliveryLimit = std::chrono::seconds(120);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

long gNextEvent = 0;

// The per-connection and per-file settings of a tracking database, in the order they must be
// applied to a new file (page size and vacuum mode before the first table). The raw pipeline
// checkpoints as SQLite does by default, inside the commit that leaves 1,000 pages in the log;
// the SDK hands the checkpoint at that size to a thread of its own (its wal_autocheckpoint reads
// 0), which is part of what is measured.
constexpr const char* kCopiedPragmas[] = {"page_size",  "auto_vacuum", "journal_mode",      "synchronous",
                                          "cache_size", "temp_store",  "journal_size_limit"};

// The values of kCopiedPragmas on the SDK's own writer connection (a select inside a transaction
// runs on the writer), as name and value.
std::vector<std::pair<std::string, std::string>> sdkPragmas() {
    const auto driver = VornBench::sdkDriver();
    std::vector<std::pair<std::string, std::string>> out;
    driver->transaction([&] {
        for (const char* name : kCopiedPragmas) {
            driver->executeQuery(std::string("PRAGMA ") + name, nullptr, [&](const SqlCursor& c) {
                if (auto value = c.getString(0)) out.emplace_back(name, *value);
            });
        }
    });
    return out;
}

// The app: a sandbox, a throw-away key table, the crypto providers, the core in production (errors
// only in the log) with its tracking server on the loopback server, and the tracking facade.
struct App {
    std::string root = VornTest::makeTempDir("vorn-bench-delivery");
    VornTest::LoopbackServer server;
    std::unique_ptr<VornTest::KeyTableFixture> keys;
    std::shared_ptr<Vorn> vorn;
    std::unique_ptr<TrackBridge> bridge;
    std::vector<std::pair<std::string, std::string>> pragmas;
    std::unique_ptr<VornTest::SqliteFileReader> view;

    App() {
        VornPlatform::AppDirectories::setRoot(root);
        keys = std::make_unique<VornTest::KeyTableFixture>();
        VornSettings::setTrackingServerBase(server.baseUrl());
        VornSettings::setConfigServerBase(server.url("/misc_web_server/"));
        PlovaCode::VornProviderIntegration::initialize();
        vorn = Vorn::create("bench", "1", std::make_shared<VornTest::RecordingHostCallbacks>(), "vorn_prod");
        bridge = std::make_unique<TrackBridge>(false);
        flush();
        // Commits to the tracking tables are counted, each one waking the main queue.
        if (!VornTest::TrackingProbe::watchWrites())
            throw std::runtime_error("the tracking database is not open");
        pragmas = sdkPragmas();
        view = std::make_unique<VornTest::SqliteFileReader>(DatabaseDriverFactory::databasePath());
    }
    Track& engine() { return *bridge->track(); }

    // Stores whatever is queued and waits until it is committed and cut from the queue.
    void flush() { VornBench::flushTracking(*bridge); }
    // The smallest stored id, none when the table is empty.
    std::optional<int64_t> head() { return view->integer("SELECT MIN(id) FROM tracking_data"); }
    bool tableEmpty() { return !head().has_value(); }
};

App& app() {
    static App* instance = new App();  // lives to the end of the process, like an app's core
    return *instance;
}

// How the delivery loop learns that an acknowledged batch was deleted, so that it asks for the
// next one.
enum class DeleteWait {
    OnWrite,  // waits for the table's write (the database's change listener wakes the main loop)
    Poll,     // turns the main loop for 5 ms, then reads the table's head: how the main job waited
};

void sdkDelivery(benchmark::State& state, DeleteWait wait) {
    App& a = app();
    auto& main = VornPlatform::MainQueue::shared();
    for (auto _ : state) {
        state.PauseTiming();
        a.flush();
        if (!a.tableEmpty()) {
            state.SkipWithError("rows of an earlier run are still stored");
            break;
        }
        a.server.clearRequests();
        std::vector<std::optional<TrackBridge::TrackingMap>> events;
        events.reserve(kEvents);
        for (int i = 0; i < kEvents; ++i) events.emplace_back(VornBench::gameEvent(gNextEvent++));
        state.ResumeTiming();

        // The game plays, the main loop turning between frames of 500 events; then the app pauses.
        for (int i = 0; i < kEvents; ++i) {
            a.bridge->trackEntry(events[static_cast<size_t>(i)]);
            if (i % 500 == 499) main.runPending();
        }
        a.bridge->save(true);
        main.runUntil([&] { return a.engine().pendingTracking().empty(); }, kDeliveryLimit);
        // Sync until every row is acknowledged: forced first, then after each delete.
        uint64_t seen = VornTest::TrackingProbe::writes();
        std::optional<int64_t> head = a.head();
        const auto deadline = std::chrono::steady_clock::now() + kDeliveryLimit;
        a.bridge->syncTracking(false, true, kRefId, kQvId);
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            if (wait == DeleteWait::OnWrite) {
                if (!main.runUntil([&] { return VornTest::TrackingProbe::writes() != seen; }, kDeliveryLimit))
                    break;
                seen = VornTest::TrackingProbe::writes();
            } else {
                main.runUntil([] { return false; }, kPollInterval);
                const auto now = a.head();
                if (now == head) continue;
                head = now;
            }
            done = a.tableEmpty();
            if (!done) a.bridge->syncTracking(true, false, kRefId, kQvId);
        }
        if (!done) {
            state.SkipWithError("the SDK did not deliver every row");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_SdkDelivery(benchmark::State& state) {
    sdkDelivery(state, DeleteWait::OnWrite);
}

// The same delivery with the tracking database's earlier durability setting, synchronous=FULL in
// WAL mode (a sync of the log at every commit): the reference for what the present setting,
// synchronous=NORMAL, saves.
void BM_SdkDeliveryFullSync(benchmark::State& state) {
    app();  // the SDK and its database, when this runs first
    VornBench::runOnSdkWriter({"PRAGMA synchronous = FULL"});
    sdkDelivery(state, DeleteWait::OnWrite);
    VornBench::runOnSdkWriter({SqlDriver::kSynchronousPragma});
}

// The main job as it delivered before its delivery path was reworked, rebuilt from the costs that
// were measured then and that are settings now: synchronous=FULL, checkpoints inside the commits
// (SQLite's automatic checkpoint), a server that compresses every acknowledgement for a client
// that offers an encoding, and a main loop that polls the table's head every 5 ms for each
// delete. Everything else is today's SDK, so the reference is, if anything, faster than the main
// job was.
void BM_SdkDeliveryAsBefore(benchmark::State& state) {
    App& a = app();
    VornBench::runOnSdkWriter({"PRAGMA synchronous = FULL"});
    VornBench::sdkCheckpointsInCommits(true);
    a.server.compressSmallReplies(true);
    sdkDelivery(state, DeleteWait::Poll);
    a.server.compressSmallReplies(false);
    VornBench::sdkCheckpointsInCommits(false);
    VornBench::runOnSdkWriter({SqlDriver::kSynchronousPragma});
}

// The raw pipeline's database and its HTTP client.
class RawPipeline {
  public:
    using Row = VornBench::StoredRow;

    RawPipeline(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& pragmas,
                std::string url)
        : url_(std::move(url)) {
        std::filesystem::create_directories(dir);
        check(sqlite3_open_v2((dir + "/raw.db").c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              "open");
        sqlite3_busy_timeout(db_, SqlDriver::kBusyTimeoutMs);
        for (const auto& [name, value] : pragmas) exec("PRAGMA " + name + " = " + value, name.c_str());
        std::string create = AppDatabaseSchema::CREATE_TRACKING_DATA;
        create.replace(0, std::string("CREATE TABLE").size(), "CREATE TABLE IF NOT EXISTS");
        exec(create, "create");
        insert_ = prepare(
            "INSERT OR IGNORE INTO tracking_data (id, trackId, dataHash, b, rid)\n"
            "VALUES (?, ?, ?, ?, ?)");
        read_ = prepare(
            "SELECT id, trackId, dataHash, b, rid FROM tracking_data WHERE id > ? ORDER BY id ASC "
            "LIMIT ?");
        delete_ = prepare("DELETE FROM tracking_data WHERE id <= ?");
        curl_ = curl_easy_init();
        if (!curl_) throw std::runtime_error("cannot make an HTTP transfer");
        headers_ = curl_slist_append(nullptr, "Expect:");
        headers_ = curl_slist_append(headers_, "Content-Type: application/x-www-form-urlencoded");
    }
    ~RawPipeline() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
        for (sqlite3_stmt* s : {insert_, read_, delete_}) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    RawPipeline(const RawPipeline&) = delete;
    RawPipeline& operator=(const RawPipeline&) = delete;

    void store(const std::vector<Row>& rows) {
        for (size_t first = 0; first < rows.size(); first += TrackingRepository::BATCH_SIZE) {
            exec("BEGIN", "begin");
            const size_t last = std::min(rows.size(), first + TrackingRepository::BATCH_SIZE);
            for (size_t i = first; i < last; ++i) {
                const Row& row = rows[i];
                ++nextId_;
                sqlite3_bind_int64(insert_, 1, nextId_);
                sqlite3_bind_int64(insert_, 2, nextId_ % TrackConstants::TRACK_MOD_VAL);
                bindText(insert_, 3, row.record);
                bindText(insert_, 4, row.b);
                bindText(insert_, 5, row.rid);
                step(insert_, "insert");
            }
            exec("COMMIT", "commit");
        }
    }

    // Uploads every stored row, batch by batch, each deleted once acknowledged; gives the rows
    // the server acknowledged.
    long deliver() {
        long acknowledged = 0;
        while (true) {
            int64_t lastId = 0;
            std::string tr, tid, b, rid;
            sqlite3_bind_int64(read_, 1, syncedId_);
            sqlite3_bind_int64(read_, 2, TrackConstants::MAX_TRACKING_ONE_SHOT);
            int rc;
            long rows = 0;
            while ((rc = sqlite3_step(read_)) == SQLITE_ROW) {
                lastId = sqlite3_column_int64(read_, 0);
                if (rows++ == 0) {
                    tid = std::to_string(sqlite3_column_int64(read_, 1));
                    b = column(read_, 3);
                    rid = column(read_, 4);
                }
                tr += column(read_, 2);
            }
            sqlite3_reset(read_);
            if (rc != SQLITE_DONE) check(rc, "read");
            if (rows == 0) return acknowledged;
            const long saved = post(tr, tid, b, rid);
            if (saved != rows) throw std::runtime_error("the server acknowledged a different count");
            sqlite3_bind_int64(delete_, 1, lastId);
            step(delete_, "delete");
            syncedId_ = lastId;
            acknowledged += saved;
        }
    }

  private:
    // POSTs one batch as a tracking form; gives the acknowledged count.
    long post(const std::string& tr, const std::string& tid, const std::string& b, const std::string& rid) {
        const nlohmann::json message = {
            {"c", "track"}, {"a", "sync"}, {"d", {{"rid", rid}, {"b", b}, {"tr", tr}, {"tid", tid}}}};
        const std::string json = message.dump();
        char* escaped = curl_easy_escape(curl_, json.data(), static_cast<int>(json.size()));
        const std::string body = std::string("data=") + escaped;
        curl_free(escaped);
        std::string reply;
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, 1L);  // as the SDK sends a POST
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &appendReply);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
        if (curl_easy_perform(curl_) != CURLE_OK) throw std::runtime_error("the POST failed");
        const auto ack = nlohmann::json::parse(reply, nullptr, false);
        if (!ack.is_object() || ack.value("s", false) != true || !ack.contains("d"))
            throw std::runtime_error("no acknowledgement: " + reply);
        return std::stol(ack["d"].value("savedCount", std::string("0")));
    }

    static size_t appendReply(char* data, size_t size, size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }
    static std::string column(sqlite3_stmt* s, int i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
    }
    static void bindText(sqlite3_stmt* s, int i, const std::string& text) {
        sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), sql);
        return s;
    }
    void step(sqlite3_stmt* s, const char* what) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        check(rc, what);
    }
    void exec(const std::string& sql, const char* what) {
        check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), what);
    }
    void check(int rc, const char* what) const {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db_));
    }

    std::string url_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    int64_t nextId_ = 0;
    int64_t syncedId_ = 0;
};

void BM_RawDelivery(benchmark::State& state) {
    App& a = app();
    static RawPipeline* pipeline = new RawPipeline(a.root + "/raw", a.pragmas, a.server.url(kRestPath));
    for (auto _ : state) {
        state.PauseTiming();
        a.server.clearRequests();
        // The same records the SDK stores, made from the same host events.
        std::vector<RawPipeline::Row> rows;
        rows.reserve(kEvents);
        for (int i = 0; i < kEvents; ++i) rows.push_back(VornBench::storedRowOf(gNextEvent++));
        state.ResumeTiming();
        pipeline->store(rows);
        try {
            if (pipeline->deliver() != kEvents) state.SkipWithError("the raw pipeline lost rows");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// What one synced commit costs on this disk (WAL, synchronous=FULL, one row per transaction), in
// ms: the cost synchronous=NORMAL leaves out, which decides how much it saves.
double syncedCommitMs(const std::string& dir) {
    std::filesystem::create_directories(dir);
    sqlite3* db = nullptr;
    if (sqlite3_open((dir + "/sync.db").c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t (x INTEGER)", nullptr, nullptr, nullptr);
    constexpr int kCommits = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCommits; ++i)
        sqlite3_exec(db, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        kCommits;
    sqlite3_close(db);
    return ms;
}

BENCHMARK(BM_SdkDelivery)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);
BENCHMARK(BM_SdkDeliveryFullSync)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9);
BENCHMARK(BM_SdkDeliveryAsBefore)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9);
BENCHMARK(BM_RawDelivery)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    VornBench::FigureReporter reporter;
    VornBench::runInterleaved(argc, argv, reporter);
    // Times are in milliseconds per repetition of kEvents events.
    const double sdkUs = reporter.medianTime("BM_SdkDelivery") * 1000.0 / kEvents;
    const double rawUs = reporter.medianTime("BM_RawDelivery") * 1000.0 / kEvents;
    using VornBench::Target;
    if (sdkUs > 0)
        VornBench::printFigure("SDK, first event to last acknowledgement", sdkUs, "us/event", Target::none());
    if (rawUs > 0)
        VornBench::printFigure("raw pipeline, same commit pattern", rawUs, "us/event", Target::none());
    if (sdkUs > 0 && rawUs > 0) {
        VornBench::printFigure("delivery, SDK against raw pipeline", sdkUs / rawUs, "", Target::atMost(1.33));
    }
    const double fullUs = reporter.medianTime("BM_SdkDeliveryFullSync") * 1000.0 / kEvents;
    if (fullUs > 0)
        VornBench::printFigure("SDK with synchronous=FULL (the earlier setting)", fullUs, "us/event",
                               Target::none());
    if (sdkUs > 0 && fullUs > 0) {
        char detail[160];
        std::snprintf(detail, sizeof detail, "a synced commit takes %.2f ms on this disk now",
                      syncedCommitMs(app().root + "/sync"));
        VornBench::printFigure("delivery, synchronous=NORMAL against FULL", sdkUs / fullUs, "",
                               Target::none(), 2, detail);
    }
    const double beforeUs = reporter.medianTime("BM_SdkDeliveryAsBefore") * 1000.0 / kEvents;
    if (beforeUs > 0)
        VornBench::printFigure(
            "SDK as the main job delivered before (FULL, checkpoints in commits, compressed "
            "acknowledgements, 5 ms polls)",
            beforeUs, "us/event", Target::none());
    if (sdkUs > 0 && beforeUs > 0)
        VornBench::printFigure("delivery, now against before", sdkUs / beforeUs, "", Target::atMost(0.5));
    // Plain SQLite with the same commit pattern against the same reference.
    if (rawUs > 0 && beforeUs > 0)
        VornBench::printFigure("delivery, raw pipeline against before", rawUs / beforeUs, "", Target::none());
    std::printf("PRAGMAs of both databases (the SDK's own):");
    for (const auto& [name, value] : app().pragmas) std::printf(" %s=%s", name.c_str(), value.c_str());
    std::printf("\n");
    std::error_code ec;
    std::filesystem::remove_all(app().root, ec);
    curl_global_cleanup();
    return 0;
}
