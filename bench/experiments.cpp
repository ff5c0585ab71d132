// The experiment manager's costs as the number of experiments grows, each printed at the end
// beside its linear reference:
// - reconciliation: the time of one reconciliation divided by the number of experiments, for
//   documents of 10, 100 and 1,000 experiments, with the ratio of the largest to the smallest;
// - save: the background save of the player's state (the JSON of every assignment and record,
//   the file write and the variant map to the game), for 1,000, 10,000, 40,000 and 200,000
//   assignments, with each size's cost per assignment against that of 1,000.
// A cost that grows no faster than linearly keeps the ratios near 1.
//
// Steady state of a running game: the player holds a record of every experiment, the server holds
// half of the assignments (every one for the save), and each reconciliation keeps or takes them,
// pushes, tracks and saves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "BenchFigures.h"
#include "RecordingHostCallbacks.h"
#include "SdkTest.h"
#include "appdirs/AppDirectories.h"
#include "client/Vorn.h"
#include "core/vitals/experiment/ExperimentManager.h"
#include "dispatch/MainQueue.h"

namespace {

constexpr int kSizes[] = {10, 100, 1000};
constexpr int kSaveSizes[] = {1000, 10000, 40000, 200000};
// The per-assignment cost of the largest save within this factor of that of 1,000 counts as linear.
constexpr double kLinearSaveTarget = 2.0;

// A production-level core (error lines only) in a sandbox of its own, made once.
const std::string& appRoot() {
    static const std::string root = [] {
        std::string dir = VornTest::makeTempDir("vorn-bench-exp");
        VornPlatform::AppDirectories::setRoot(dir);
        VornCore::Vorn::create("g1", "7", std::make_shared<VornTest::RecordingHostCallbacks>(), "vorn_prod");
        return dir;
    }();
    return root;
}

std::string definitions(int n) {
    std::string e;
    for (int i = 0; i < n; ++i) e += "exp" + std::to_string(i) + ":3:x:1:1:[0.25,0.25,0.5];";
    return e;
}

VornCore::MetaData metadata() {
    auto md = std::make_shared<VornCore::MetaDataMap>();
    (*md)["syncId"] = std::string("sid1");
    (*md)["gameUserInfoHashMap"] = VornCore::ExperimentManager::GameUserInfo{};
    return md;
}

void drain() {
    VornPlatform::MainQueue::shared().drain(std::chrono::seconds(30));
}

void BM_Reconcile(benchmark::State& state, int n) {
    appRoot();
    VornCore::ExperimentManager manager;
    manager.loadGameExperiments("{\"lu\":1,\"e\":\"" + definitions(n) + "\"}", metadata());
    VornCore::ExperimentManager::VariantsMap assignments;
    for (int i = 0; i < n; i += 2) assignments.put("exp" + std::to_string(i) + "_3", 1);
    manager.applyFetchedAssignments("srv", assignments, metadata());  // the first, allocating run
    drain();
    for (auto _ : state) {
        manager.handleExpAllocations("sid1", {});
        state.PauseTiming();
        drain();  // the write and the deliveries, outside the measured time
        state.ResumeTiming();
    }
    state.counters["experiments"] = n;
}

// The player's state as the manager saves it in a running game, with n experiments: n records
// and n server assignments.
void BM_Save(benchmark::State& state, int n) {
    appRoot();
    VornCore::ExperimentManager manager;
    manager.loadGameExperiments("{\"lu\":1,\"e\":\"" + definitions(n) + "\"}", metadata());
    VornCore::ExperimentManager::VariantsMap assignments;
    for (int i = 0; i < n; ++i) assignments.put("exp" + std::to_string(i) + "_3", i % 3);
    manager.applyFetchedAssignments("srv", assignments, metadata());
    auto settle = [&] {
        // The write runs on the background pool; the variant map goes to the game on the main queue.
        while (manager.snapshot().saveInProgress) std::this_thread::yield();
        drain();
    };
    settle();
    for (auto _ : state) {
        manager.saveUserExperiments();
        settle();
    }
    state.counters["assignments"] = n;
}

}  // namespace

int main(int argc, char** argv) {
    for (int n : kSizes) {
        benchmark::RegisterBenchmark(("reconcile_" + std::to_string(n)).c_str(), BM_Reconcile, n)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2)
            ->Repetitions(5);
    }
    for (int n : kSaveSizes) {
        benchmark::RegisterBenchmark(("save_" + std::to_string(n)).c_str(), BM_Save, n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n >= 40000 ? 2 : 5)
            ->Repetitions(3);
    }
    VornBench::FigureReporter reporter;
    VornBench::runInterleaved(argc, argv, reporter);

    std::map<int, double> perExperimentNs;
    for (int n : kSizes) {
        // The reporter keeps times in the benchmark's unit (microseconds).
        const double us = reporter.medianTime("reconcile_" + std::to_string(n));
        if (us <= 0) continue;
        perExperimentNs[n] = us * 1000.0 / n;
        std::printf("reconciliation of %d experiments: %.1f us, %.0f ns per experiment (median)\n", n, us,
                    perExperimentNs[n]);
    }
    if (perExperimentNs.count(10) && perExperimentNs.count(1000))
        std::printf("per-experiment cost, 1,000 against 10: %.2f (no faster than linear: <= about 1)\n",
                    perExperimentNs[1000] / perExperimentNs[10]);

    std::map<int, double> perAssignmentUs;
    for (int n : kSaveSizes) {
        const double ms = reporter.medianTime("save_" + std::to_string(n));
        if (ms <= 0) continue;
        perAssignmentUs[n] = ms * 1000.0 / n;
    }
    if (perAssignmentUs.count(1000)) {
        const double base = perAssignmentUs[1000];
        std::printf("background save (median)   time       per assignment   against 1,000 (linear: 1)\n");
        for (const auto& [n, us] : perAssignmentUs)
            std::printf("  %7d assignments   %8.1f ms  %8.2f us        %.2f\n", n, us * n / 1000.0, us,
                        us / base);
        const int largest = perAssignmentUs.rbegin()->first;
        std::printf("target: the per-assignment cost of %d within %.1fx that of 1,000 (linear): %s\n",
                    largest, kLinearSaveTarget,
                    perAssignmentUs[largest] / base <= kLinearSaveTarget ? "met" : "NOT met");
    }
    std::error_code ec;
    std::filesystem::remove_all(appRoot(), ec);
    return 0;
}
