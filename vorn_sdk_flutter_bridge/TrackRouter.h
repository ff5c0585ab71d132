#pragma once

#include <memory>
#include <string>

#include "BaseRouter.h"
#include "IRouteHandler.h"
#include "TrackFacade.h"

namespace VornFlutterBridge {

// The Vitals.track.* commands: each becomes one synchronous call on the tracking facade, which
// this router owns for its life, and the route's reply (a value, nil, or none). A command with a
// missing or mistyped argument reaches nothing: it gets the invalid-argument line and nil (none
// for "trackEntryImmediate"). Main thread; writes no log of its own.
class TrackRouter : public BaseRouter, public IRouteHandler {
  public:
    explicit TrackRouter(std::shared_ptr<TrackFacade> track) noexcept;

    const std::string& classRoute() const noexcept { return classRoute_; }
    // The facade the routes call.
    const std::shared_ptr<TrackFacade>& facade() const noexcept { return track_; }
    // The core's TrackBridge behind it (null when the facade is a stand-in).
    std::shared_ptr<VornCore::TrackBridge> track() const noexcept;

    void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) override;

  private:
    void route(const VornPlatform::MethodCall& call, const FlutterResult& result);

    std::string classRoute_ = "track";
    std::shared_ptr<TrackFacade> track_;
};

}  // namespace VornFlutterBridge
