#pragma once

#include <memory>
#include <string>

#include "BaseRouter.h"
#include "ExperimentsRouter.h"
#include "IRouteHandler.h"
#include "RuntimesRouter.h"
#include "TrackRouter.h"
#include "VitalsFacades.h"

namespace VornFlutterBridge {

class VornConfiguration;

// The "Vitals." commands: each goes, with its reply, to the module router that the second piece
// of the method name names ("track", "experiment", "runtime"). Which module routers exist is
// settled once, by the constructor, from the configuration and the module switches of
// BridgeState::modules(): tracking and experiments when their record is there and their switch
// is on, runtimes whenever its record is there. Without a module table every switch counts as
// off. Each module router creates its core facade at that moment, so building this router is
// what starts the vitals modules. Main thread; the members never change after construction.
class VitalsRouter : public BaseRouter, public IRouteHandler {
  public:
    static constexpr const char* LOG_TAG = "vorn.VitalsRouter";

    explicit VitalsRouter(const VornConfiguration& vitalConfigs) noexcept;
    VitalsRouter(const VornConfiguration& vitalConfigs, const VitalsFacades& facades) noexcept;

    const std::string& classRoute() const noexcept { return classRoute_; }
    const std::shared_ptr<TrackRouter>& trackRouter() const noexcept { return trackRouter_; }
    const std::shared_ptr<ExperimentsRouter>& experimentsRouter() const noexcept {
        return experimentsRouter_;
    }
    const std::shared_ptr<RuntimesRouter>& runtimesRouter() const noexcept { return runtimesRouter_; }

    void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) override;

  private:
    void route(const VornPlatform::MethodCall& call, const FlutterResult& result) const;

    std::string classRoute_ = "Vitals";
    std::string logTag_ = LOG_TAG;
    std::shared_ptr<TrackRouter> trackRouter_;
    std::shared_ptr<ExperimentsRouter> experimentsRouter_;
    std::shared_ptr<RuntimesRouter> runtimesRouter_;
};

}  // namespace VornFlutterBridge
