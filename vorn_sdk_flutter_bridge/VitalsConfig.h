/*
 * Holds the three child records that decide which vitals modules can start. VitalsRouter reads
 * each one while it is being constructed, so a record replaced later does not change a router that
 * already exists.
 */
#pragma once

#include <memory>

#include "BridgeExport.h"
#include "ExperimentsConfigs.h"
#include "RuntimesConfigs.h"
#include "TrackingConfigs.h"
#include "core/utils/SharedSlot.h"

namespace VornFlutterBridge {

// The vitals record of the module configuration; an absent child record means that module off.
class VORN_BRIDGE_API VitalsConfig {
  public:
    VitalsConfig(std::shared_ptr<TrackingConfigs> tracking, std::shared_ptr<ExperimentsConfigs> experiments,
                 std::shared_ptr<RuntimesConfigs> runtimes) noexcept {
        // Null is accepted for each child, and the getter then returns null, which VitalsRouter
        // takes as no router for that module.
        tracking_.store(std::move(tracking));
        experiments_.store(std::move(experiments));
        runtimes_.store(std::move(runtimes));
    }

    // The caller gets shared ownership, so a record it holds outlives a later setTracking.
    std::shared_ptr<TrackingConfigs> tracking() const noexcept { return tracking_.load(); }
    void setTracking(std::shared_ptr<TrackingConfigs> value) noexcept { tracking_.store(std::move(value)); }
    std::shared_ptr<ExperimentsConfigs> experiments() const noexcept { return experiments_.load(); }
    void setExperiments(std::shared_ptr<ExperimentsConfigs> value) noexcept {
        experiments_.store(std::move(value));
    }
    std::shared_ptr<RuntimesConfigs> runtimes() const noexcept { return runtimes_.load(); }
    void setRuntimes(std::shared_ptr<RuntimesConfigs> value) noexcept { runtimes_.store(std::move(value)); }

  private:
    // Each child has its own slot, so reading two of them is not one joint snapshot: a setter may
    // run in between.
    VornCore::SharedSlot<TrackingConfigs> tracking_;
    VornCore::SharedSlot<ExperimentsConfigs> experiments_;
    VornCore::SharedSlot<RuntimesConfigs> runtimes_;
};

}  // namespace VornFlutterBridge
