#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "VornExport.h"
#include "core/configProvider/GlobalSettings.h"
#include "core/configProvider/SDKConfig.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/logger/Logger.h"

namespace VornCore {

// A process-wide settings holder for the host: initialiseSDKConfig(g) keeps the game's settings,
// and the single ConfigProvider made by the first getInstance() takes them. No module of the SDK
// reads it. Any thread.
class VORN_CORE_API ConfigProvider {
  public:
    // `config.g` takes the class-level settings; without them it stays absent and the error
    // "You must call initialiseSDKConfig before accessing ConfigProvider.shared" is logged.
    ConfigProvider() noexcept;

    SDKConfig config() const noexcept;
    void setConfig(SDKConfig config) noexcept;

    // The single instance, made on the first call.
    static std::shared_ptr<ConfigProvider> getInstance() noexcept;
    // Keeps `g` for providers made from now on (an existing one is not updated) and logs
    // "initialiseSDKConfig Done" at info level.
    static void initialiseSDKConfig(GlobalSettings g) noexcept;

    // The class-level logger object (made on first use) and settings.
    static std::shared_ptr<Logger> Log() noexcept;
    static void setLog(std::shared_ptr<Logger> log) noexcept;
    static std::optional<GlobalSettings> g() noexcept;
    static void setG(std::optional<GlobalSettings> g) noexcept;

  private:
    mutable Mutex mutex_;
    SDKConfig config_ VORN_GUARDED_BY(mutex_);
};

}  // namespace VornCore
