#pragma once

#include <memory>
#include <string>

#include "BaseRouter.h"
#include "IRouteHandler.h"
#include "RuntimesFacade.h"

namespace VornFlutterBridge {

// The Vitals.runtime.* commands, handed to the runtime facade that this router owns for its life.
// The runtime map and the load and save results reach Dart later through the runtime callbacks
// that the constructor registers. Only "initialiseModule" replies (""): at once when the runtimes
// proxy has already initialised the module (its flag read when the command arrives), otherwise
// from a later main-queue turn, in arrival order. Main thread.
class RuntimesRouter : public BaseRouter, public IRouteHandler {
  public:
    static constexpr const char* LOG_TAG = "vorn.runtimes_bridge";

    // Registers a new RuntimesCallbacks with `runtime`.
    explicit RuntimesRouter(std::shared_ptr<RuntimesFacade> runtime) noexcept;

    const std::string& classRoute() const noexcept { return classRoute_; }
    const std::shared_ptr<RuntimesFacade>& facade() const noexcept { return runtime_; }
    // The core's RuntimeManagerPlugin behind it (null when the facade is a stand-in).
    std::shared_ptr<VornCore::RuntimeManagerPlugin> runtime() const noexcept;

    void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) override;

  private:
    void route(const VornPlatform::MethodCall& call, const FlutterResult& result);

    std::string classRoute_ = "runtime";
    std::shared_ptr<RuntimesFacade> runtime_;
    std::string logTag_ = LOG_TAG;
};

}  // namespace VornFlutterBridge
