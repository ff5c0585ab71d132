#pragma once

#include <any>
#include <memory>
#include <string>

#include "VornExport.h"
#include "client/ComplianceCMPCallbacks.h"

namespace VornCore {

class CompliancePlugin;

// The host's consent facade: the settings and rule-set identifiers, the start of the
// consent-management platform, the two consent layers and the TC string, each forwarded to its
// CompliancePlugin. Every result reaches the host later through its ComplianceCMPCallbacks sink,
// on the thread on which the consent platform or the consent display answered. Commands may come
// before the SDK's entry object exists. No operation throws.
class VORN_CORE_API ComplianceBridgePlugin {
  public:
    // A new facade: stored as the class-level instance first, then given its plug-in. nullptr
    // only when memory ran out.
    static std::shared_ptr<ComplianceBridgePlugin> create() noexcept;

    // The facade made last (or set by the host), nullptr before the first.
    static std::shared_ptr<ComplianceBridgePlugin> instance() noexcept;
    static void setInstance(std::shared_ptr<ComplianceBridgePlugin> plugin) noexcept;

    void init(const std::string& sID, const std::string& rID) noexcept;
    void initialiseCallbacks(std::shared_ptr<ComplianceCMPCallbacks> cbs) noexcept;
    void initialiseCMP() noexcept;
    void showCMPFirstLayer(std::any context) noexcept;
    void showCMPSecondLayer(std::any context) noexcept;
    void getTCStringInCallback() noexcept;

    std::shared_ptr<CompliancePlugin> compliancePlugin() const noexcept { return compliancePlugin_; }

    ComplianceBridgePlugin(const ComplianceBridgePlugin&) = delete;
    ComplianceBridgePlugin& operator=(const ComplianceBridgePlugin&) = delete;

  private:
    ComplianceBridgePlugin() = default;

    std::shared_ptr<CompliancePlugin> compliancePlugin_;  // set once by create(), never replaced
};

}  // namespace VornCore
