/*
 * Wraps a RuntimeManager in calls that contain failures and tolerate a missing manager. Each
 * forwarding operation runs inside guardBoundary, asks managerFor for the current manager and goes
 * on only if there is one. The manager sits in a shared slot that the constructor fills and
 * setRuntimeManagerObj can replace, so two calls may reach different managers.
 */
#include "client/RuntimeManagerPlugin.h"

#include <utility>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/runtimeHandler/RuntimeManager.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{RuntimeManager::TAG};

}  // namespace

RuntimeManagerPlugin::RuntimeManagerPlugin() noexcept {
    // If making the manager throws, the slot stays empty and construction still completes; later
    // operations then find no manager.
    guardBoundary(RuntimeManager::TAG, "RuntimeManagerPlugin",
                  [&] { runtimeManagerObj_.store(std::make_shared<RuntimeManager>()); });
}

RuntimeManagerPlugin::~RuntimeManagerPlugin() = default;

std::shared_ptr<RuntimeManager> RuntimeManagerPlugin::managerFor(const char* operation) const {
    // The slot is loaded once, and that same copy is tested and returned, so the caller's pointer
    // keeps its manager alive even if the slot is replaced meanwhile.
    std::shared_ptr<RuntimeManager> manager = runtimeManagerObj_.load();
    if (!manager) kLog.error(std::string(operation) + " skipped: the runtime plug-in has no runtime manager");
    return manager;
}

void RuntimeManagerPlugin::initialiseCallbacks(std::shared_ptr<IRuntimeCallbacks> callbacks) noexcept {
    guardBoundary(RuntimeManager::TAG, "initialiseCallbacks", [&] {
        if (auto manager = managerFor("initialiseCallbacks"))
            manager->initialiseCallbacks(std::move(callbacks));
    });
}

void RuntimeManagerPlugin::initialiseModule(const nlohmann::ordered_json& config,
                                            const std::string& syncId) noexcept {
    guardBoundary(RuntimeManager::TAG, "initialiseModule", [&] {
        if (auto manager = managerFor("initialiseModule")) manager->initialiseModule(config, syncId);
    });
}

void RuntimeManagerPlugin::fetchNewRuntimeFile(int32_t lastUpdatedTimeOnBridge) noexcept {
    guardBoundary(RuntimeManager::TAG, "fetchNewRuntimeFile", [&] {
        if (auto manager = managerFor("fetchNewRuntimeFile"))
            manager->fetchNewRuntimeFile(lastUpdatedTimeOnBridge);
    });
}

std::optional<std::string> RuntimeManagerPlugin::getRawRuntimeString(const std::string& key) noexcept {
    // The empty optional handed to the guard is the answer after a failure; without a manager the
    // answer is nullopt too.
    return guardBoundary(RuntimeManager::TAG, "getRawRuntimeString", std::optional<std::string>(), [&] {
        auto manager = managerFor("getRawRuntimeString");
        return manager ? manager->getRawRuntimeString(key) : std::nullopt;
    });
}

void RuntimeManagerPlugin::retryLoadRuntimeOnBridge() noexcept {
    guardBoundary(RuntimeManager::TAG, "retryLoadRuntimeOnBridge", [&] {
        if (auto manager = managerFor("retryLoadRuntimeOnBridge")) manager->retryLoadRuntimeOnBridge();
    });
}

std::shared_ptr<RuntimeManager> RuntimeManagerPlugin::runtimeManagerObj() const noexcept {
    return runtimeManagerObj_.load();
}

void RuntimeManagerPlugin::setRuntimeManagerObj(std::shared_ptr<RuntimeManager> runtimeManagerObj) noexcept {
    // Storing null empties the slot. An operation already running keeps the manager it loaded.
    runtimeManagerObj_.store(std::move(runtimeManagerObj));
}

}  // namespace VornCore
