/*
 * Adapts the core's tracking, experiments and runtimes objects to the facade interfaces that the
 * routers call. Each adapter creates its core object in its constructor and holds it by shared
 * pointer, and its methods forward their arguments without checks or logic of their own.
 * VitalsFacades::core() packs one maker per adapter, so no core object exists until a router's
 * construction calls the maker.
 */
#include "VitalsFacades.h"

#include "client/ExperimentManagerPlugin.h"
#include "client/RuntimeManagerPlugin.h"
#include "client/TrackBridge.h"

namespace VornFlutterBridge {

namespace {

// The core's facades behind the routes' interfaces: each call is handed on unchanged.
class CoreTrack final : public TrackFacade {
  public:
    // The filter switch is read once, here: changing the tracking record afterwards does not reach
    // this bridge through the adapter.
    explicit CoreTrack(bool trFilterEnable)
        : bridge_(std::make_shared<VornCore::TrackBridge>(trFilterEnable)) {}
    void trackEntryImmediate(const std::optional<TrackingMap>& tracking) override {
        bridge_->trackEntryImmediate(tracking);
    }
    // The span only views the caller's maps, which must stay alive until this call returns;
    // TrackRouter keeps the list in a local for that long. The returned number goes back to Dart
    // as the route's reply.
    int32_t trackEntries(std::span<const VornCore::TextMapView> list, bool force) override {
        return bridge_->trackEntries(list, force);
    }
    void syncTracking(bool fromServerAck, bool force, const std::string& refId,
                      const std::string& qvId) override {
        bridge_->syncTracking(fromServerAck, force, refId, qvId);
    }
    std::string getLastNTrackingStr(const std::string& refId) override {
        return bridge_->getLastNTrackingStr(refId);
    }
    void sendUpdateToDauMapping(const std::optional<TrackingMap>& tracking) override {
        bridge_->sendUpdateToDauMapping(tracking);
    }
    void save(bool force) override { bridge_->save(force); }
    // Hands out shared ownership of the same object the routes use, so a holder can keep the
    // bridge alive beyond this adapter.
    std::shared_ptr<VornCore::TrackBridge> core() const noexcept override { return bridge_; }

  private:
    std::shared_ptr<VornCore::TrackBridge> bridge_;
};

// The experiments adapter. Its plugin is made without arguments; the callbacks, configuration and
// user details arrive later through the two initialise methods.
class CoreExperiments final : public ExperimentsFacade {
  public:
    CoreExperiments() : plugin_(std::make_shared<VornCore::ExperimentManagerPlugin>()) {}
    void initialiseCallbacks(std::shared_ptr<VornCore::IExperimentsCallbacks> callbacks) override {
        // The pointer is taken by value and moved on, so the adapter itself keeps no reference to
        // the callbacks.
        plugin_->initialiseCallbacks(std::move(callbacks));
    }
    void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId,
                          const GameUserInfo& gameUserInfoHashMap) override {
        plugin_->initialiseModule(config, syncId, gameUserInfoHashMap);
    }
    void loadUserExperiments(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap) override {
        plugin_->loadUserExperiments(syncId, gameUserInfoHashMap);
    }
    void syncGameExperiments(const std::string& syncId, bool forceSync,
                             const GameUserInfo& gameUserInfoHashMap) override {
        plugin_->syncGameExperiments(syncId, forceSync, gameUserInfoHashMap);
    }
    void fetchUserExp(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                      bool reloadExpOnLogin, int32_t userExpUpdateTime) override {
        plugin_->fetchUserExp(syncId, gameUserInfoHashMap, reloadExpOnLogin, userExpUpdateTime);
    }
    void retryLoadExperimentOnBridge() override { plugin_->retryLoadExperimentOnBridge(); }
    std::shared_ptr<VornCore::ExperimentManagerPlugin> core() const noexcept override { return plugin_; }

  private:
    std::shared_ptr<VornCore::ExperimentManagerPlugin> plugin_;
};

// The runtimes adapter, built like the experiments one, but none of its methods takes user
// details.
class CoreRuntimes final : public RuntimesFacade {
  public:
    CoreRuntimes() : plugin_(std::make_shared<VornCore::RuntimeManagerPlugin>()) {}
    void initialiseCallbacks(std::shared_ptr<VornCore::IRuntimeCallbacks> callbacks) override {
        plugin_->initialiseCallbacks(std::move(callbacks));
    }
    void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId) override {
        plugin_->initialiseModule(config, syncId);
    }
    void fetchNewRuntimeFile(int32_t lastUpdatedTimeOnBridge) override {
        plugin_->fetchNewRuntimeFile(lastUpdatedTimeOnBridge);
    }
    void retryLoadRuntimeOnBridge() override { plugin_->retryLoadRuntimeOnBridge(); }
    std::shared_ptr<VornCore::RuntimeManagerPlugin> core() const noexcept override { return plugin_; }

  private:
    std::shared_ptr<VornCore::RuntimeManagerPlugin> plugin_;
};

}  // namespace

// Fills in every maker, so a router given this table never skips a module for want of one. Making
// the table itself is cheap and starts nothing.
VitalsFacades VitalsFacades::core() {
    VitalsFacades facades;
    // Captures nothing, so the table can be copied or outlive its creator. Each call makes a
    // separate adapter with its own core object, so calling a maker twice gives two tracking
    // bridges.
    facades.track = [](bool trFilterEnable) { return std::make_shared<CoreTrack>(trFilterEnable); };
    facades.experiments = [] { return std::make_shared<CoreExperiments>(); };
    facades.runtimes = [] { return std::make_shared<CoreRuntimes>(); };
    return facades;
}

}  // namespace VornFlutterBridge
