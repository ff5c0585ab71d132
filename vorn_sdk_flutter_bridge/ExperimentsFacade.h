#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/utils/OrderedTextMap.h"

namespace VornCore {
class ExperimentManagerPlugin;
class IExperimentsCallbacks;
}  // namespace VornCore

namespace VornFlutterBridge {

// What the experiment routes ask of the core's experiments facade. The plug-in uses the core's
// ExperimentManagerPlugin behind it (VitalsFacades::core()); tests put a recording stand-in in
// its place. Main thread.
class ExperimentsFacade {
  public:
    using GameUserInfo = VornCore::OrderedTextMap;

    virtual ~ExperimentsFacade() = default;

    virtual void initialiseCallbacks(std::shared_ptr<VornCore::IExperimentsCallbacks> callbacks) = 0;
    virtual void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId,
                                  const GameUserInfo& gameUserInfoHashMap) = 0;
    virtual void loadUserExperiments(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap) = 0;
    virtual void syncGameExperiments(const std::string& syncId, bool forceSync,
                                     const GameUserInfo& gameUserInfoHashMap) = 0;
    virtual void fetchUserExp(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                              bool reloadExpOnLogin, int32_t userExpUpdateTime) = 0;
    virtual void retryLoadExperimentOnBridge() = 0;

    // The core facade behind this one, for the host-app side; null for a stand-in.
    virtual std::shared_ptr<VornCore::ExperimentManagerPlugin> core() const noexcept = 0;
};

}  // namespace VornFlutterBridge
