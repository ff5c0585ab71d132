/*
 * Replaces the core behind the vitals router with objects that write each call down as text.
 * recordingFacades() supplies the makers that VitalsRouter calls, and the facades they make share
 * one CallRecord, so the order of calls across modules is kept. A test runs a command and then
 * compares take() with the lines it expects. The text() helpers set the form of maps and flags, so
 * changing them changes the expected lines in the tests.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VitalsFacades.h"

namespace RoutesTest {

// Stand-ins of the three core facades that write every call, with its arguments, as one line
// into a shared record, so that a test can compare the core calls a command made.
struct CallRecord {
    // Takes the line by value and moves it in, so a temporary text is not copied again while the
    // lock is held.
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    // Hands over the lines and empties the record in one locked step, so a test sees only the
    // calls made since the last take() and no line is lost between reading and clearing.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A text map (owned or viewed) as JSON, in the map's own order.
template <class Map>
std::string text(const Map& map) {
    // The ordered kind keeps keys as they were inserted: z, a, m is written as z, a, m, where the
    // plain json type would sort them and hide a change of order.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : map) object[std::string(key)] = std::string(value);
    return object.dump();
}
// A flag needs its own overload, as the template above would try to loop over it and not compile.
inline std::string text(bool value) {
    return value ? "true" : "false";
}

class RecordingTrack : public VornFlutterBridge::TrackFacade {
  public:
    explicit RecordingTrack(std::shared_ptr<CallRecord> record) : record_(std::move(record)) {}
    void trackEntryImmediate(const std::optional<TrackingMap>& tracking) override {
        record_->add("trackEntryImmediate " + text(*tracking));
    }
    // Writes the maps one after the other and the flag last: two entries give "trackEntries {..}
    // {..} true", an empty list gives "trackEntries true". The returned size stands for the
    // accepted count, so a test can follow it into the reply.
    int32_t trackEntries(std::span<const VornCore::TextMapView> list, bool force) override {
        std::string line = "trackEntries";
        for (const auto& map : list) line += " " + text(map);
        record_->add(line + " " + text(force));
        return static_cast<int32_t>(list.size());
    }
    void syncTracking(bool fromServerAck, bool force, const std::string& refId,
                      const std::string& qvId) override {
        record_->add("syncTracking " + text(fromServerAck) + " " + text(force) + " " + refId + " " + qvId);
    }
    std::string getLastNTrackingStr(const std::string& refId) override {
        // The answer is built from refId, so the reply proves that the argument arrived and that
        // the result was passed back.
        record_->add("getLastNTrackingStr " + refId);
        return "last of " + refId;
    }
    void sendUpdateToDauMapping(const std::optional<TrackingMap>& tracking) override {
        record_->add("sendUpdateToDauMapping " + text(*tracking));
    }
    void save(bool force) override { record_->add("save " + text(force)); }
    std::shared_ptr<VornCore::TrackBridge> core() const noexcept override { return nullptr; }

  private:
    std::shared_ptr<CallRecord> record_;
};

class RecordingExperiments : public VornFlutterBridge::ExperimentsFacade {
  public:
    explicit RecordingExperiments(std::shared_ptr<CallRecord> record) : record_(std::move(record)) {}
    void initialiseCallbacks(std::shared_ptr<VornCore::IExperimentsCallbacks> callbacks) override {
        // A callback object has no text form, so only its presence is noted. The "experiments."
        // prefix keeps this line apart from the method of the same name in RecordingRuntimes.
        record_->add(std::string("experiments.initialiseCallbacks ") + (callbacks ? "sink" : "null"));
    }
    void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId,
                          const GameUserInfo& map) override {
        record_->add("experiments.initialiseModule " + config.dump() + " " + syncId + " " + text(map));
    }
    void loadUserExperiments(const std::string& syncId, const GameUserInfo& map) override {
        record_->add("loadUserExperiments " + syncId + " " + text(map));
    }
    void syncGameExperiments(const std::string& syncId, bool forceSync, const GameUserInfo& map) override {
        record_->add("syncGameExperiments " + syncId + " " + text(forceSync) + " " + text(map));
    }
    void fetchUserExp(const std::string& syncId, const GameUserInfo& map, bool reload,
                      int32_t updateTime) override {
        // Follows the parameter order with single spaces between, so an empty syncId shows as two
        // spaces in a row.
        record_->add("fetchUserExp " + syncId + " " + text(map) + " " + text(reload) + " " +
                     std::to_string(updateTime));
    }
    void retryLoadExperimentOnBridge() override { record_->add("retryLoadExperimentOnBridge"); }
    std::shared_ptr<VornCore::ExperimentManagerPlugin> core() const noexcept override { return nullptr; }

  private:
    std::shared_ptr<CallRecord> record_;
};

class RecordingRuntimes : public VornFlutterBridge::RuntimesFacade {
  public:
    explicit RecordingRuntimes(std::shared_ptr<CallRecord> record) : record_(std::move(record)) {}
    void initialiseCallbacks(std::shared_ptr<VornCore::IRuntimeCallbacks> callbacks) override {
        record_->add(std::string("runtimes.initialiseCallbacks ") + (callbacks ? "sink" : "null"));
    }
    void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId) override {
        record_->add("runtimes.initialiseModule " + config.dump() + " " + syncId);
    }
    void fetchNewRuntimeFile(int32_t lastUpdatedTimeOnBridge) override {
        // Holds the number after the router's conversion, which lets a test see what an unsuitable
        // value became.
        record_->add("fetchNewRuntimeFile " + std::to_string(lastUpdatedTimeOnBridge));
    }
    void retryLoadRuntimeOnBridge() override { record_->add("retryLoadRuntimeOnBridge"); }
    std::shared_ptr<VornCore::RuntimeManagerPlugin> core() const noexcept override { return nullptr; }

  private:
    std::shared_ptr<CallRecord> record_;
};

// Makers of the three stand-ins over one record; each maker call is recorded too.
inline VornFlutterBridge::VitalsFacades recordingFacades(const std::shared_ptr<CallRecord>& record) {
    // The makers hold their own copy of the shared pointer, so they and the facades they build
    // keep the record alive. Each writes its "make" line before building, which puts it ahead of
    // the calls the router then makes on the new facade.
    VornFlutterBridge::VitalsFacades facades;
    // The filter flag is noted here because it is not passed on to RecordingTrack.
    facades.track = [record](bool trFilterEnable) {
        record->add("make track " + text(trFilterEnable));
        return std::make_shared<RecordingTrack>(record);
    };
    facades.experiments = [record] {
        record->add("make experiments");
        return std::make_shared<RecordingExperiments>(record);
    };
    facades.runtimes = [record] {
        record->add("make runtimes");
        return std::make_shared<RecordingRuntimes>(record);
    };
    return facades;
}

}  // namespace RoutesTest
