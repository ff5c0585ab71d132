#pragma once

#include <functional>
#include <memory>

#include "ExperimentsFacade.h"
#include "RuntimesFacade.h"
#include "TrackFacade.h"

namespace VornFlutterBridge {

// How a vitals router gets its module facades: one maker per module, called once when the router
// makes that module's router. core() makes the core's own facades; tests hand in makers of
// stand-ins so that the routes run without a database or a network.
struct VitalsFacades {
    std::function<std::shared_ptr<TrackFacade>(bool trFilterEnable)> track;
    std::function<std::shared_ptr<ExperimentsFacade>()> experiments;
    std::function<std::shared_ptr<RuntimesFacade>()> runtimes;

    // TrackBridge, ExperimentManagerPlugin and RuntimeManagerPlugin.
    static VitalsFacades core();
};

}  // namespace VornFlutterBridge
