#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "VornExport.h"
#include "client/IExperimentsCallbacks.h"
#include "core/utils/OrderedTextMap.h"

namespace VornCore {

class ExperimentManager;

// The host's door to the experiments module. It owns the module's one ExperimentManager, made by
// its constructor and kept for the life of the object, and forwards every call to it; results that
// take time come back through the registered IExperimentsCallbacks, on the main queue.
//
// Threads. Every operation but the four queries is called on the main thread. The queries
// (getChosenVariant, getExperimentsParams, getExpMap, doesExpExist) may be called from any thread:
// they read the player's records and parameter tables under the manager's lock, so they see a
// whole state, before or after a change the main thread is making.
//
// No failure leaves an operation: a failure the manager does not handle itself is logged at error
// level under "vorn.experiment_manager" and handed to the host's exception sink, and a query then
// gives its neutral answer (0, the empty map, false, or defaultVal). A manager that could not get
// its services (no entry object yet) logs that once when the facade is made; from then on every
// operation does nothing and every query gives its neutral answer.
class VORN_CORE_API ExperimentManagerPlugin {
  public:
    using GameUserInfo = VornCore::OrderedTextMap;

    ExperimentManagerPlugin() noexcept;
    ~ExperimentManagerPlugin();
    ExperimentManagerPlugin(const ExperimentManagerPlugin&) = delete;
    ExperimentManagerPlugin& operator=(const ExperimentManagerPlugin&) = delete;

    // The game's sink; a later call replaces it.
    void initialiseCallbacks(std::shared_ptr<IExperimentsCallbacks> callbacks) noexcept;
    // Reads the configuration ("workerURL", "syncInterval", "hardCodedExpFilePath"), indexes the
    // hard-coded experiments, loads the user file and marks the module initialised.
    void initialiseModule(const nlohmann::ordered_json& config, const std::string& syncId,
                          const GameUserInfo& gameUserInfoHashMap) noexcept;
    void loadUserExperiments(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap) noexcept;
    void syncGameExperiments(const std::string& syncId, bool forceSync,
                             const GameUserInfo& gameUserInfoHashMap) noexcept;
    void fetchUserExp(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                      bool reloadExpOnLogin, int32_t userExpUpdateTime) noexcept;
    // Sends the variant map again once the module is initialised; before that nothing.
    void retryLoadExperimentOnBridge() noexcept;

    // The player's variant of `expName`; 0 for an experiment the player does not have.
    int32_t getChosenVariant(const std::string& expName) noexcept;
    // The value of `paramKey` for the player's variant of `expName`; `defaultVal` when the player
    // lacks the experiment, the experiment has no parameter table or the key no value for it.
    std::string getExperimentsParams(const std::string& expName, const std::string& paramKey,
                                     const std::string& defaultVal) noexcept;
    // Experiment name -> the player's variant in decimal.
    std::map<std::string, std::string> getExpMap() noexcept;
    bool doesExpExist(const std::string& expName) noexcept;

    // The manager this facade forwards to; null when it could not get its services.
    VORN_CORE_HIDDEN const std::shared_ptr<ExperimentManager>& manager() const noexcept { return manager_; }

  private:
    std::shared_ptr<ExperimentManager> manager_;
};

}  // namespace VornCore
