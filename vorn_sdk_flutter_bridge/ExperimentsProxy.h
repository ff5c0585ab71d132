#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "BridgeExport.h"

namespace VornFlutterBridge {

// The embedding application's door to experiment answers, through the experiment facade of the
// vitals router. Made only by VornModules. While the module is off each query writes the error
// line "Experiment Module is not enabled" and answers its neutral value (0, "", an empty map,
// false); with the module on but no experiment router, the neutral value without a line. Every
// member may be called from any thread; no operation throws.
class VORN_BRIDGE_API ExperimentsProxy {
  public:
    static constexpr const char* LOG_TAG = "vorn.ExperimentsProxy";

    explicit ExperimentsProxy(bool isModuleEnabled) noexcept : isModuleEnabled_(isModuleEnabled) {}

    bool isModuleEnabled() const noexcept { return isModuleEnabled_.load(); }
    void setIsModuleEnabled(bool value) noexcept { isModuleEnabled_.store(value); }
    const char* logTag() const noexcept { return LOG_TAG; }

    int64_t getChosenVariant(const std::string& experimentName) noexcept;
    // "" (not `defaultVal`) while the module is off.
    std::string getExperimentsParams(const std::string& experimentName, const std::string& paramKey,
                                     const std::string& defaultVal) noexcept;
    std::map<std::string, std::string> getExpMap() noexcept;
    bool doesExpExist(const std::string& experimentName) noexcept;

  private:
    // False after the "not enabled" line while the module is off.
    bool enabledOrLogged() const noexcept;

    std::atomic<bool> isModuleEnabled_;
};

}  // namespace VornFlutterBridge
