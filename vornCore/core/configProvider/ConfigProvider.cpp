/*
 * Keeps settings on two levels: a class-level state with the logger and the GlobalSettings, and an
 * SDKConfig inside each ConfigProvider, each level under its own mutex. initialiseSDKConfig writes
 * the class level, and the constructor copies from it once. The host therefore has to call
 * initialiseSDKConfig before the first getInstance if the shared object is to hold the settings;
 * afterwards a change on one level does not reach the other.
 */
#include "core/configProvider/ConfigProvider.h"

#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/utils/logger/ModuleLogger.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
struct ClassState {
    Mutex mutex;
    std::shared_ptr<Logger> log VORN_GUARDED_BY(mutex);  // made on first use
    std::optional<GlobalSettings> g VORN_GUARDED_BY(mutex);
};
// Made at the first call rather than at load time, so it is ready even for a caller that runs
// during static initialisation.
ClassState& state() {
    static VornPlatform::NoDestructor<ClassState> s;
    return *s;
}
constexpr ModuleLogger kLog{"vorn"};
}  // namespace

std::string GlobalSettings::toString() const noexcept {
    return guardBoundary(kLog.tag(), "GlobalSettings.toString", std::string(),
                         [&] { return "GlobalSettings(gid=" + gid + ", cli=" + cli + ")"; });
}

ConfigProvider::ConfigProvider() noexcept {
    guardBoundary(kLog.tag(), "ConfigProvider", [&] {
        // g() has released the class-level mutex by the time it returns, so the two mutexes are
        // not held together here and no lock order arises between them.
        if (auto settings = g()) {
            MutexLock lock(mutex_);  // the constructor's lambda is checked as any other code
            config_.g = std::move(settings);
        } else {
            logMessage(LoggerConstants::ERROR,
                       "You must call initialiseSDKConfig before accessing ConfigProvider.shared", nullptr,
                       Logger::tag());
        }
    });
}

SDKConfig ConfigProvider::config() const noexcept {
    return guardBoundary(kLog.tag(), "ConfigProvider.config", SDKConfig{}, [&] {
        MutexLock lock(mutex_);
        // The copy is made under the lock, so a later setConfig does not change what the caller
        // holds.
        return config_;
    });
}

void ConfigProvider::setConfig(SDKConfig config) noexcept {
    MutexLock lock(mutex_);
    config_ = std::move(config);
}

std::shared_ptr<ConfigProvider> ConfigProvider::getInstance() noexcept {
    return guardBoundary(kLog.tag(), "ConfigProvider.getInstance", std::shared_ptr<ConfigProvider>(), [] {
        static VornPlatform::NoDestructor<const std::shared_ptr<ConfigProvider>> shared(
            std::make_shared<ConfigProvider>());
        return *shared;
    });
}

void ConfigProvider::initialiseSDKConfig(GlobalSettings g) noexcept {
    setG(std::move(g));
    logMessage(LoggerConstants::INFO, "initialiseSDKConfig Done", nullptr, Logger::tag());
}

std::shared_ptr<Logger> ConfigProvider::Log() noexcept {
    return guardBoundary(kLog.tag(), "ConfigProvider.Log", std::shared_ptr<Logger>(), [] {
        auto& s = state();
        MutexLock lock(s.mutex);
        // Test and creation share one lock, so two first callers get the same Logger. After
        // setLog(nullptr) the next call makes a new one.
        if (!s.log) s.log = std::make_shared<Logger>();
        return s.log;
    });
}

void ConfigProvider::setLog(std::shared_ptr<Logger> log) noexcept {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.log = std::move(log);
}

std::optional<GlobalSettings> ConfigProvider::g() noexcept {
    return guardBoundary(kLog.tag(), "ConfigProvider.g", std::optional<GlobalSettings>(), [] {
        auto& s = state();
        MutexLock lock(s.mutex);
        return s.g;
    });
}

void ConfigProvider::setG(std::optional<GlobalSettings> g) noexcept {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.g = std::move(g);
}

}  // namespace VornCore
