#pragma once

#include <memory>
#include <string>

#include "BridgeExport.h"
#include "core/utils/logger/BridgeLogger.h"

namespace VornCore {
class Vorn;
}

namespace VornFlutterBridge {

class IVornGameSpecific;
class VornConfiguration;
class VornModules;

// How the embedding application starts the SDK and reports its life cycle. All state is
// class-level and lives for the process; nothing is torn down.
//
// initialise registers the host providers on every call, then, once per process: keeps the
// application's game-specific object, makes BridgeSpecific and the core entry object, the module
// proxies (which report "native_bridge_isInitDone" to the application) and the vitals and users
// routers, in that order. It is safe against calls from several threads at once and against a
// re-entrant call during the start-up: one start-up runs, so there is one core entry object and
// one tracking engine. A later call after the application wrote isInitDone back to false is
// refused with one info line, so no second engine runs over the same database and files.
class VORN_BRIDGE_API VornBridge {
  public:
    static constexpr const char* LOG_TAG = "vorn.VornBridge";

    VornBridge() = delete;

    // gameSpecific and vornConfigs are required; a null configuration counts as one with every
    // module off, a null game-specific object as an application that answers nothing.
    static void initialise(const std::string& gameId, const std::string& cli,
                           std::shared_ptr<IVornGameSpecific> gameSpecific, const std::string& env,
                           std::shared_ptr<VornConfiguration> vornConfigs) noexcept;
    // A forced tracking save, when the start-up has completed and tracking is on with a router.
    static void save() noexcept;
    // Sets the core's pause flag, then save().
    static void onAppPause() noexcept;
    // Clears the core's pause flag; no save.
    static void onAppResume() noexcept;

    static std::shared_ptr<VornModules> modules() noexcept;
    static void setModules(std::shared_ptr<VornModules> modules) noexcept;
    static bool isInitDone() noexcept;
    static void setIsInitDone(bool value) noexcept;
    // The application's game-specific object that the start-up stored.
    static std::shared_ptr<IVornGameSpecific> gameSpecificObj() noexcept;
    // The bridge's one logger.
    static const VornCore::BridgeLogger& Logger() noexcept;
    // The core entry object that the start-up made (null before it).
    static std::shared_ptr<VornCore::Vorn> core() noexcept;

  private:
    // The once-only steps of the start-up.
    static void start(const std::string& gameId, const std::string& cli,
                      std::shared_ptr<IVornGameSpecific> gameSpecific, const std::string& env,
                      const VornConfiguration& vornConfigs);
};

}  // namespace VornFlutterBridge
