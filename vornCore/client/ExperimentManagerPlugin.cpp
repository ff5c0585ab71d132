/*
 * Forwards experiment calls to a manager that the constructor keeps only if it found its services.
 * Without one the facade is inert: commands do nothing and queries give a neutral answer, so
 * callers need no check of their own. The manager is chosen once, at construction, and none of the
 * calls here tries again.
 */
#include "client/ExperimentManagerPlugin.h"

#include "core/utils/BoundaryGuard.h"
#include "core/vitals/experiment/ExperimentConstants.h"
#include "core/vitals/experiment/ExperimentManager.h"

namespace VornCore {
namespace {

// Uses the manager's tag, so the log lines of the facade and the manager appear under one name.
constexpr ModuleLogger kLog{ExperimentManager::TAG};

}  // namespace

ExperimentManagerPlugin::ExperimentManagerPlugin() noexcept {
    // An exception while building the manager is reported and goes no further; manager_ then stays
    // null, as it does when the services are missing.
    guardReporting(kLog.tag(), "Error while creating the experiment manager : ", [&] {
        auto manager = std::make_shared<ExperimentManager>();
        // The manager has logged why it has no services; a facade without them stays inert.
        if (manager->servicesFound()) manager_ = std::move(manager);
    });
}

ExperimentManagerPlugin::~ExperimentManagerPlugin() = default;

void ExperimentManagerPlugin::initialiseCallbacks(std::shared_ptr<IExperimentsCallbacks> callbacks) noexcept {
    if (manager_) manager_->initialiseCallbacks(std::move(callbacks));
}

void ExperimentManagerPlugin::initialiseModule(const nlohmann::ordered_json& config,
                                               const std::string& syncId,
                                               const GameUserInfo& gameUserInfoHashMap) noexcept {
    if (manager_) manager_->initialiseModule(config, syncId, gameUserInfoHashMap);
}

void ExperimentManagerPlugin::loadUserExperiments(const std::string& syncId,
                                                  const GameUserInfo& gameUserInfoHashMap) noexcept {
    if (manager_) manager_->loadUserExperiments(syncId, gameUserInfoHashMap);
}

void ExperimentManagerPlugin::syncGameExperiments(const std::string& syncId, bool forceSync,
                                                  const GameUserInfo& gameUserInfoHashMap) noexcept {
    if (manager_) manager_->syncGameExperiments(syncId, forceSync, gameUserInfoHashMap);
}

void ExperimentManagerPlugin::fetchUserExp(const std::string& syncId, const GameUserInfo& gameUserInfoHashMap,
                                           bool reloadExpOnLogin, int32_t userExpUpdateTime) noexcept {
    if (manager_) manager_->fetchUserExp(syncId, gameUserInfoHashMap, reloadExpOnLogin, userExpUpdateTime);
}

void ExperimentManagerPlugin::retryLoadExperimentOnBridge() noexcept {
    if (manager_) manager_->retryLoadExperimentOnBridge();
}

int32_t ExperimentManagerPlugin::getChosenVariant(const std::string& expName) noexcept {
    // Without a manager a player is treated as being in the control variant.
    if (!manager_) return ExperimentConstants::EXP_VAR_CONTROL;
    return manager_->getChosenVariant(expName);
}

std::string ExperimentManagerPlugin::getExperimentsParams(const std::string& expName,
                                                          const std::string& paramKey,
                                                          const std::string& defaultVal) noexcept {
    // There are three outcomes: the manager's answer, defaultVal when there is no manager, and an
    // empty string when something throws on the way.
    return guardReporting(kLog.tag(), "Error in getExperimentsParams : ", std::string(), [&] {
        return manager_ ? manager_->getExperimentsParams(expName, paramKey, defaultVal) : defaultVal;
    });
}

std::map<std::string, std::string> ExperimentManagerPlugin::getExpMap() noexcept {
    // An inert facade gives an empty map, so a caller cannot tell it from a player without
    // experiments.
    if (!manager_) return {};
    return manager_->getExpMap();
}

bool ExperimentManagerPlugin::doesExpExist(const std::string& expName) noexcept {
    // The null test comes first and short-circuits, so an inert facade answers false for every
    // name.
    return manager_ && manager_->doesExpExist(expName);
}

}  // namespace VornCore
