// The queries of ExperimentManager and the resending of the variant map. The queries may run on
// any thread: they read the player's records and the parameter tables under stateMutex_, which
// the main thread holds while it changes them, so an answer never comes from a half-written map.

#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/experiment/ExperimentConstants.h"
#include "core/vitals/experiment/ExperimentManager.h"
#include "core/vitals/experiment/ExperimentManagerSupport.h"

namespace VornCore {
namespace {

using namespace ExperimentManagerSupport;

}  // namespace

// Does nothing until the services are found and the module is initialised, so an early call is
// harmless but sends nothing and is not remembered.
void ExperimentManager::retryLoadExperimentOnBridge() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    if (servicesFound_ && moduleInitialised_) sendUserExperimentsMapToBridge();
}

// An unknown experiment and a failure both give EXP_VAR_CONTROL, so the answer alone does not show
// whether the player has a record; doesExpExist tells the two apart.
int32_t ExperimentManager::getChosenVariant(const std::string& expName) const noexcept {
    return guardReporting(
        kLog.tag(), "Error in getChosenVariant : ", ExperimentConstants::EXP_VAR_CONTROL, [&] {
            MutexLock lock(stateMutex_);
            const Experiment* record = userExperimentsMap_.find(expName);
            return record ? record->getChosenVariant() : ExperimentConstants::EXP_VAR_CONTROL;
        });
}

// Builds a separate map under the lock, each variant written as decimal text (variant 2 becomes
// "2"). A failure gives an empty map, which looks the same as a player without records.
std::map<std::string, std::string> ExperimentManager::getExpMap() const noexcept {
    return guardReporting(kLog.tag(), "Error in getExpMap : ", std::map<std::string, std::string>(), [&] {
        std::map<std::string, std::string> out;
        MutexLock lock(stateMutex_);
        for (const auto& [name, record] : userExperimentsMap_)
            out[name] = std::to_string(record.getChosenVariant());
        return out;
    });
}

bool ExperimentManager::doesExpExist(const std::string& expName) const noexcept {
    return guardReporting(kLog.tag(), "Error in doesExpExist : ", false, [&] {
        MutexLock lock(stateMutex_);
        return userExperimentsMap_.contains(expName);
    });
}

std::string ExperimentManager::getExperimentsParams(const std::string& expName, const std::string& paramKey,
                                                    const std::string& defaultVal) const noexcept {
    return guardReporting(kLog.tag(), "Error in getExperimentsParams : ", defaultVal, [&] {
        MutexLock lock(stateMutex_);
        const Experiment* record = userExperimentsMap_.find(expName);
        const ParameterizedExperimentDataClass* table = experimentParameterInfo_.find(expName);
        // Both are needed: the record gives the player's variant, the table gives the values to
        // choose from.
        if (!record || !table) return defaultVal;
        const std::vector<std::string>* values = table->params.find(paramKey);
        if (!values) return defaultVal;
        const int32_t v = record->getChosenVariant();
        // The variant is the index into the values: with three values, variant 2 picks the last
        // one, while 3 or -1 falls back to defaultVal.
        if (v < 0 || static_cast<size_t>(v) >= values->size()) return defaultVal;
        // The lambda returns by value, so the text is copied before the lock is released.
        return (*values)[static_cast<size_t>(v)];
    });
}

}  // namespace VornCore
