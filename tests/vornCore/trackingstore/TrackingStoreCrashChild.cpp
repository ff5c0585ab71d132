// The crash test's worker: saves batches of tracking entries through the repository in a loop,
// now and then deletes the oldest batch, and reports each finished step on standard output, until
// the test kills it. Usage: tracking_store_crash_child <app root> <first batch> <live batches>
//
// Each batch is 150 entries with rid "b<batch>", stored in one transaction. After every step the
// worker waits on a repository read (the executor runs work in call order, so the step has
// committed when the read returns) and only then writes "S <batch>" or "D", so a reported step
// is a committed one.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "RecordingHostCallbacks.h"
#include "appdirs/AppDirectories.h"
#include "client/Vorn.h"
#include "core/vitals/databaseManager/DatabaseProvider.h"
#include "core/vitals/track/TrackingRepository.h"
#include "dispatch/MainQueue.h"

using namespace VornCore;

namespace {

void report(const std::string& line) {
    std::string out = line + "\n";
    // Unbuffered, so that nothing reported is lost to the kill.
    if (::write(STDOUT_FILENO, out.data(), out.size()) < 0) std::_Exit(3);
}

void barrier(TrackingRepository& repo) {
    repo.getLastXTracking(1, TableType::TRACKING_DATA, [](const std::vector<TrackingEntity>&) {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    VornPlatform::AppDirectories::setRoot(argv[1]);
    long batch = std::atol(argv[2]);
    long live = std::atol(argv[3]);

    auto vorn = Vorn::create("crash", "1", std::make_shared<VornTest::RecordingHostCallbacks>(), "vorn_prod");
    DatabaseProvider::shared().initialize();
    TrackingRepository repo;
    if (repo.shouldLaunchNewFlow())
        repo.fetchTrackingMetadata([](int64_t, int64_t, int32_t, int32_t, int32_t) {});

    auto queue = std::make_shared<TrackingQueue>();
    for (long step = 0;; ++step, ++batch) {
        for (int i = 0; i < static_cast<int>(TrackingRepository::BATCH_SIZE); ++i) {
            queue->push_back(std::make_shared<TrackingEntry>(
                "crash", std::to_string(batch), std::to_string(i), "o", "f", "g", "s", "co", "opp",
                1700000000 + i, "100", 1, "b" + std::to_string(batch), ""));
        }
        repo.appendTrackingDataToDb(queue, TableType::TRACKING_DATA);
        repo.updateTrackingMetadata(0, 0, 1, static_cast<int32_t>(batch % 10000), 0);
        barrier(repo);
        report("S " + std::to_string(batch));
        VornPlatform::MainQueue::shared().runPending();  // the save's cut
        ++live;

        if (live >= 3 && step % 2 == 1) {
            // Alternately the plain delete and the acknowledgement of an upload batch.
            if (step % 4 == 1) {
                repo.deleteTrackingDataFromDb(static_cast<int32_t>(TrackingRepository::BATCH_SIZE),
                                              TableType::TRACKING_DATA);
            } else {
                auto bound = repo.getTrackingDataForServerSync(TableType::TRACKING_DATA, nullptr);
                repo.deleteAcknowledgedTrackingData(bound,
                                                    static_cast<int32_t>(TrackingRepository::BATCH_SIZE));
            }
            barrier(repo);
            report("D");
            --live;
        }
    }
}
