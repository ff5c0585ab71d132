#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "BridgeExport.h"
#include "ExperimentsConfigs.h"
#include "RuntimesConfigs.h"
#include "TrackingConfigs.h"

namespace VornFlutterBridge {

// The vitals record of the module configuration; an absent child record means that module off.
class VORN_BRIDGE_API VitalsConfig {
  public:
    VitalsConfig(std::shared_ptr<TrackingConfigs> tracking, std::shared_ptr<ExperimentsConfigs> experiments,
                 std::shared_ptr<RuntimesConfigs> runtimes) noexcept
        : tracking_(std::move(tracking)),
          experiments_(std::move(experiments)),
          runtimes_(std::move(runtimes)) {}

    std::shared_ptr<TrackingConfigs> tracking() const noexcept {
        std::lock_guard lock(mutex_);
        return tracking_;
    }
    void setTracking(std::shared_ptr<TrackingConfigs> value) noexcept {
        std::lock_guard lock(mutex_);
        tracking_.swap(value);
    }
    std::shared_ptr<ExperimentsConfigs> experiments() const noexcept {
        std::lock_guard lock(mutex_);
        return experiments_;
    }
    void setExperiments(std::shared_ptr<ExperimentsConfigs> value) noexcept {
        std::lock_guard lock(mutex_);
        experiments_.swap(value);
    }
    std::shared_ptr<RuntimesConfigs> runtimes() const noexcept {
        std::lock_guard lock(mutex_);
        return runtimes_;
    }
    void setRuntimes(std::shared_ptr<RuntimesConfigs> value) noexcept {
        std::lock_guard lock(mutex_);
        runtimes_.swap(value);
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<TrackingConfigs> tracking_;
    std::shared_ptr<ExperimentsConfigs> experiments_;
    std::shared_ptr<RuntimesConfigs> runtimes_;
};

}  // namespace VornFlutterBridge
