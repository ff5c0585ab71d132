#pragma once

#include <atomic>
#include <string>

#include "BridgeExport.h"

namespace VornFlutterBridge {

// The embedding application's door to tracking: counter events and the diagnostic text of the
// last events, through the tracking facade of the vitals router. Made only by VornModules.
// Every member may be called from any thread; no operation throws.
class VORN_BRIDGE_API TrackProxy {
  public:
    explicit TrackProxy(bool isModuleEnabled) noexcept : isModuleEnabled_(isModuleEnabled) {}

    bool isModuleEnabled() const noexcept { return isModuleEnabled_.load(); }
    void setIsModuleEnabled(bool value) noexcept { isModuleEnabled_.store(value); }

    // One counter event into the normal intake, with "cc" (now, in whole seconds), "b" and "rid"
    // from the application. Nothing when tracking is off, no application object is stored or no
    // tracking router exists; nothing goes to the application's own counter sink.
    void trackCounter(const std::string& k, const std::string& p, const std::string& c, const std::string& o,
                      const std::string& f, const std::string& g, const std::string& s, const std::string& co,
                      const std::string& oppId) noexcept;
    // The same event sent at once, with "refId" (the application's rid, asked again) and "qvId".
    void trackCounterNative(const std::string& k, const std::string& p, const std::string& c,
                            const std::string& o, const std::string& f, const std::string& g,
                            const std::string& s, const std::string& co, const std::string& oppId) noexcept;
    // Exactly trackCounterNative.
    void trackCounterImmediate(const std::string& k, const std::string& p, const std::string& c,
                               const std::string& o, const std::string& f, const std::string& g,
                               const std::string& s, const std::string& co,
                               const std::string& oppId) noexcept;
    // The tracking facade's text of the last events; "" when tracking is off or has no router.
    std::string getLastNTrackingStr(const std::string& refId) noexcept;

  private:
    std::atomic<bool> isModuleEnabled_;
};

}  // namespace VornFlutterBridge
