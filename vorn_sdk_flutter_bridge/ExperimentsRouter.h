#pragma once

#include <memory>
#include <string>

#include "BaseRouter.h"
#include "ExperimentsFacade.h"
#include "IRouteHandler.h"

namespace VornFlutterBridge {

// The Vitals.experiment.* commands, handed to the experiments facade that this router owns for its
// life. Results come back to Dart later through the experiment callbacks that the constructor
// registers; the replies only say that a command was taken: "" for "syncGameExperiments" (at once)
// and "initialiseModule" (from a later main-queue turn, in arrival order), none for the others.
// Arguments that are missing or mistyped take their defaults; without a usable
// "gameUserInfoHashMap" (or "config") the core is not called. Main thread.
class ExperimentsRouter : public BaseRouter, public IRouteHandler {
  public:
    static constexpr const char* LOG_TAG = "vorn.experiment.ExperimentsRouter";

    // Registers a new ExperimentsCallbacks with `experiments`.
    explicit ExperimentsRouter(std::shared_ptr<ExperimentsFacade> experiments) noexcept;

    const std::string& classRoute() const noexcept { return classRoute_; }
    const std::shared_ptr<ExperimentsFacade>& facade() const noexcept { return experiments_; }
    // The core's ExperimentManagerPlugin behind it (null when the facade is a stand-in).
    std::shared_ptr<VornCore::ExperimentManagerPlugin> experiments() const noexcept;

    void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) override;

  private:
    void route(const VornPlatform::MethodCall& call, const FlutterResult& result);

    std::string classRoute_ = "experiment";
    std::shared_ptr<ExperimentsFacade> experiments_;
    std::string logTag_ = LOG_TAG;
};

}  // namespace VornFlutterBridge
