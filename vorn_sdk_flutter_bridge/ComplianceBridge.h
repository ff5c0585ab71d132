#pragma once

#include <memory>
#include <string>

namespace VornCore {
class ComplianceBridgePlugin;
}

namespace VornFlutterBridge {

// The plug-in's consent API, for the consent router and the embedding app alike: class-level
// operations over the one core consent facade of the process, which the first operation that
// needs it makes (safe from any thread). Every operation runs on its caller's thread and returns
// at once; the results reach Dart later as "vorn.compliance." events. Instances carry nothing.
class ComplianceBridge {
  public:
    static constexpr const char* LOG_TAG = "vorn.ComplianceBridge";

    // Hands the facade a new events sink, then the settings and rule-set identifiers as they
    // are, then marks consent as initialised.
    static void initialise(const std::string& sI, const std::string& rI) noexcept;
    // Starts the consent platform with the identifier given before.
    static void initialiseCMP() noexcept;
    // Does nothing; the facade is not touched.
    static void showCMPIfNeeded() noexcept;
    // The first and the second consent layer, with the empty text as context.
    static void showCMPFirstLayer() noexcept;
    static void showCMPSecondLayer() noexcept;
    // The TC string of the platform's TCF data, as an event.
    static void getTCStringInCallback() noexcept;

    // False at process start, true from the first initialise() on; nothing in the plug-in
    // reads it, the app may read and set it.
    static bool isCMPInitialised() noexcept;
    static void setIsCMPInitialised(bool value) noexcept;

  private:
    static std::shared_ptr<VornCore::ComplianceBridgePlugin> compliance() noexcept;
};

}  // namespace VornFlutterBridge
