// What the tracking benchmarks share: a reporter that keeps every repetition's figures so that the
// program can print medians beside its targets, a run with the benchmarks interleaved at random,
// and the raw SQLite baseline that the stores are compared with.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/TrackBridge.h"
#include "core/vitals/databaseManager/AppDatabaseSchema.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/databaseManager/SqlDriver.h"
#include "core/vitals/track/Track.h"
#include "core/vitals/track/TrackingDbDispatcher.h"
#include "core/vitals/track/TrackingEntry.h"
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"

namespace VornBench {

// A typical game event as the host hands it over, the n-th of a run: "c", "oppId" and "cc" vary
// with n, so that events of different n are distinct records.
inline std::map<std::string, std::string> gameEvent(long n) {
    return {{"k", "level_end"},
            {"p", "world_3"},
            {"c", std::to_string(n)},
            {"o", "win"},
            {"f", "boss"},
            {"g", "hard"},
            {"s", "x1"},
            {"co", "coins:250"},
            {"oppId", std::string("opp") + std::to_string(n % 97)},
            {"cc", std::to_string(1700000000 + n)},
            {"b", "1042"},
            {"rid", "rid-7f3a"}};
}

// The row the engine stores for game event n (its compressed record, "b" and "rid"), for the raw
// references that store the same records without the engine.
struct StoredRow {
    std::string record, b, rid;
};
inline StoredRow storedRowOf(long n) {
    const auto m = gameEvent(n);
    const VornCore::TrackingEntry e(m.at("k"), m.at("p"), m.at("c"), m.at("o"), m.at("f"), m.at("g"),
                                    m.at("s"), "coins-250", m.at("oppId"), std::stoll(m.at("cc")), m.at("b"),
                                    0, m.at("rid"), "");
    return {e.getCompressedEntryWithRefId(e.rid()), std::string(e.b()), std::string(e.rid())};
}

// Stores whatever the facade's engine has queued and waits until the save has committed it and
// cut it from the queue (main thread): the state each repetition of a tracking benchmark starts
// from.
inline void flushTracking(VornCore::TrackBridge& bridge) {
    bridge.save(true);
    auto& main = VornPlatform::MainQueue::shared();
    main.runUntil([&] { return bridge.track()->pendingTracking().empty(); });
    main.drain();
}

// Keeps the real time (in each benchmark's unit), the items per second and every user counter of
// every repetition, so that figures are medians over repetitions rather than the last one.
class FigureReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;
            times[name].push_back(run.GetAdjustedRealTime());
            for (const auto& [counter, value] : run.counters) {
                if (counter == "items_per_second") {
                    rates[name].push_back(value.value);
                } else {
                    counters[name][counter].push_back(value.value);
                }
            }
        }
    }

    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double medianTime(const std::string& name) const { return median(lookup(times, name)); }
    double medianRate(const std::string& name) const { return median(lookup(rates, name)); }
    // The median of a counter the benchmark set in each repetition; 0 when it never ran.
    double medianCounter(const std::string& name, const std::string& counter) const {
        auto it = counters.find(name);
        return it == counters.end() ? 0 : median(lookup(it->second, counter));
    }
    // How many repetitions of `name` were reported.
    size_t repetitions(const std::string& name) const { return lookup(times, name).size(); }

    std::map<std::string, std::vector<double>> times;
    std::map<std::string, std::vector<double>> rates;
    std::map<std::string, std::map<std::string, std::vector<double>>> counters;

  private:
    static std::vector<double> lookup(const std::map<std::string, std::vector<double>>& m,
                                      const std::string& name) {
        auto it = m.find(name);
        return it == m.end() ? std::vector<double>() : it->second;
    }
};

// What a figure is held against: at most or at least a value, or nothing (a figure printed for
// reference, such as the baseline of a ratio).
struct Target {
    enum class Kind { None, AtMost, AtLeast };
    Kind kind = Kind::None;
    double value = 0;

    static Target atMost(double v) { return {Kind::AtMost, v}; }
    static Target atLeast(double v) { return {Kind::AtLeast, v}; }
    static Target none() { return {}; }

    bool met(double figure) const {
        return kind == Kind::None || (kind == Kind::AtMost ? figure <= value : figure >= value);
    }
};

// "1.27 (target <= 1.33: met)", the figure with `decimals` decimals and its unit.
inline std::string figureText(double figure, const std::string& unit, Target target, int decimals = 2) {
    const auto number = [decimals](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        return std::string(text);
    };
    std::string out = number(figure) + (unit.empty() ? "" : " " + unit);
    if (target.kind == Target::Kind::None) return out;
    out += std::string(" (target ") + (target.kind == Target::Kind::AtMost ? "<= " : ">= ") +
           number(target.value) + (unit.empty() ? "" : " " + unit) + ": " +
           (target.met(figure) ? "met" : "MISSED") + ")";
    return out;
}

// Prints one line "<what>: <figure> (target ...)" followed by `detail` (the figures a ratio was
// made of, say), so that every figure a benchmark prints stands next to its target.
inline void printFigure(const std::string& what, double figure, const std::string& unit, Target target,
                        int decimals = 2, const std::string& detail = "") {
    std::printf("%s: %s%s%s\n", what.c_str(), figureText(figure, unit, target, decimals).c_str(),
                detail.empty() ? "" : "; ", detail.c_str());
}

// Runs the benchmarks the command line selects, repetitions interleaved at random: commits wait for
// the disk, whose cost drifts with whatever else the machine writes, and interleaving spreads that
// drift over every benchmark alike.
inline void runInterleaved(int argc, char** argv, FigureReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

// Two ways of doing the same work, timed in pairs in alternating order, so that both meet the same
// drift of the disk; the figure is the first one's rate against the second's over all pairs (the
// second's total time over the first's).
class PairedTimer {
  public:
    // Runs `a` and `b` once each, `a` first in every other pair; gives a's seconds.
    template <class A, class B>
    double time(A&& a, B&& b) {
        const auto timed = [](auto& work) {
            const auto start = std::chrono::steady_clock::now();
            work();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        double aSeconds = 0;
        double bSeconds = 0;
        if (aFirst_) {
            aSeconds = timed(a);
            bSeconds = timed(b);
        } else {
            bSeconds = timed(b);
            aSeconds = timed(a);
        }
        aFirst_ = !aFirst_;
        aSeconds_ += aSeconds;
        bSeconds_ += bSeconds;
        ++pairs_;
        return aSeconds;
    }
    long pairs() const { return pairs_; }
    double aSeconds() const { return aSeconds_; }
    double bSeconds() const { return bSeconds_; }
    double ratio() const { return aSeconds_ > 0 ? bSeconds_ / aSeconds_ : 0; }

  private:
    bool aFirst_ = true;
    double aSeconds_ = 0;
    double bSeconds_ = 0;
    long pairs_ = 0;
};

// The baseline: tracking rows inserted with one prepared statement in transactions of the
// repository's batch size, into a tracking_data table of the same schema with the same PRAGMAs
// (WAL, synchronous=NORMAL, incremental auto-vacuum, cache size), in the file
// "raw.db" of `dir`. The table keeps its rows across the benchmark's repetitions, so ids go on
// after the largest one.
class RawTrackingTable {
  public:
    using Row = StoredRow;

    explicit RawTrackingTable(const std::string& dir) {
        std::filesystem::create_directories(dir);
        check(sqlite3_open_v2((dir + "/raw.db").c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              "open");
        sqlite3_busy_timeout(db_, 5000);
        // The tracking database's own settings, in the driver's order.
        check(sqlite3_exec(db_, VornCore::SqlDriver::kAutoVacuumPragma, nullptr, nullptr, nullptr),
              "auto_vacuum");
        check(sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), "wal");
        check(sqlite3_exec(db_, VornCore::SqlDriver::kSynchronousPragma, nullptr, nullptr, nullptr),
              "synchronous");
        check(sqlite3_exec(db_, VornCore::SqlDriver::kCacheSizePragma, nullptr, nullptr, nullptr),
              "cache_size");
        std::string create = VornCore::AppDatabaseSchema::CREATE_TRACKING_DATA;
        create.replace(0, std::string("CREATE TABLE").size(), "CREATE TABLE IF NOT EXISTS");
        check(sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr), "create");
        check(
            sqlite3_prepare_v2(
                db_,
                "INSERT OR IGNORE INTO tracking_data (id, trackId, dataHash, b, rid)\nVALUES (?, ?, ?, ?, ?)",
                -1, &insert_, nullptr),
            "prepare");
        sqlite3_stmt* maxId = nullptr;
        check(sqlite3_prepare_v2(db_, "SELECT MAX(id) FROM tracking_data", -1, &maxId, nullptr),
              "prepare max");
        if (sqlite3_step(maxId) == SQLITE_ROW && sqlite3_column_type(maxId, 0) != SQLITE_NULL)
            id_ = sqlite3_column_int64(maxId, 0);
        sqlite3_finalize(maxId);
    }
    ~RawTrackingTable() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    RawTrackingTable(const RawTrackingTable&) = delete;
    RawTrackingTable& operator=(const RawTrackingTable&) = delete;

    void insert(const std::vector<Row>& rows) {
        for (size_t first = 0; first < rows.size(); first += VornCore::TrackingRepository::BATCH_SIZE) {
            check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), "begin");
            const size_t last = std::min(rows.size(), first + VornCore::TrackingRepository::BATCH_SIZE);
            for (size_t i = first; i < last; ++i) {
                const Row& row = rows[i];
                ++id_;
                sqlite3_bind_int64(insert_, 1, id_);
                sqlite3_bind_int64(insert_, 2, id_ % 10000);
                sqlite3_bind_text(insert_, 3, row.record.data(), static_cast<int>(row.record.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(insert_, 4, row.b.data(), static_cast<int>(row.b.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert_, 5, row.rid.data(), static_cast<int>(row.rid.size()),
                                  SQLITE_STATIC);
                check(sqlite3_step(insert_), "insert");
                sqlite3_reset(insert_);
            }
            check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), "commit");
        }
    }

    // Deletes every row (the ids go on from the last one used) and empties the log.
    void clear() {
        check(sqlite3_exec(db_, "DELETE FROM tracking_data", nullptr, nullptr, nullptr), "clear");
        check(sqlite3_exec(db_, kEmptyLog, nullptr, nullptr, nullptr), "checkpoint");
    }
    // Copies the log into the database file and empties it.
    static constexpr const char* kEmptyLog = "PRAGMA wal_checkpoint(TRUNCATE)";

  private:
    void check(int rc, const char* what) const {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db_));
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    int64_t id_ = -1;
};

// The driver of the SDK's tracking database; throws while the database is not open.
inline std::shared_ptr<VornCore::SqlDriver> sdkDriver() {
    const auto manager = VornCore::DatabaseProvider::shared().getDatabaseManager();
    if (!manager) throw std::runtime_error("the tracking database is not open");
    return manager->database().driver();
}

// Runs each statement on the SDK's writer connection, on the tracking executor between its blocks
// (the tracking database must be open).
inline void runOnSdkWriter(std::initializer_list<const char*> statements) {
    VornCore::TrackingDbDispatcher::withDbAndWait([&] {
        const auto driver = sdkDriver();
        for (const char* sql : statements) driver->execute(sql);
    });
}

// Whether the SDK's commits checkpoint the tracking database's log themselves (SQLite's default,
// the store's earlier behaviour) rather than its checkpoint thread.
inline void sdkCheckpointsInCommits(bool inCommits) {
    sdkDriver()->setCheckpointsInCommits(inCommits);
}

// Empties the SDK's tracking table and its log, on the tracking executor between its blocks: the
// state a paired benchmark starts each pair from, beside RawTrackingTable::clear.
inline void clearSdkTrackingTable() {
    runOnSdkWriter({"DELETE FROM tracking_data", RawTrackingTable::kEmptyLog});
}

}  // namespace VornBench
