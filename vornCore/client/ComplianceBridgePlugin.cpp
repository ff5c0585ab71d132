/*
 * Creates consent facades, remembers the latest in a process-wide slot and forwards each command
 * to the facade's plug-in. A command on a facade that has no plug-in does nothing and reports
 * nothing.
 */
#include "client/ComplianceBridgePlugin.h"

#include <utility>

#include "core/compliance/CompliancePlugin.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/SharedSlot.h"
#include "core/utils/logger/ModuleLogger.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
constexpr ModuleLogger kLog{"vorn.complianceBridgePlugin"};
// Initialised at compile time and never destroyed, so the slot can be used during static
// initialisation and at process exit.
constinit VornPlatform::NoDestructor<SharedSlot<ComplianceBridgePlugin>> gInstance;
}  // namespace

std::shared_ptr<ComplianceBridgePlugin> ComplianceBridgePlugin::create() noexcept {
    return guardBoundary(kLog.tag(), "ComplianceBridgePlugin", std::shared_ptr<ComplianceBridgePlugin>(), [] {
        // Uses new because the constructor is private, which std::make_shared could not call.
        std::shared_ptr<ComplianceBridgePlugin> plugin(new ComplianceBridgePlugin());
        // Stored first, so code that runs while the plug-in is being created already gets this
        // facade from instance(). Its commands have no effect until the next line has finished.
        gInstance->store(plugin);
        plugin->compliancePlugin_ = CompliancePlugin::create();
        return plugin;
    });
}

std::shared_ptr<ComplianceBridgePlugin> ComplianceBridgePlugin::instance() noexcept {
    return gInstance->load();
}

void ComplianceBridgePlugin::setInstance(std::shared_ptr<ComplianceBridgePlugin> plugin) noexcept {
    gInstance->store(std::move(plugin));
}

void ComplianceBridgePlugin::init(const std::string& sID, const std::string& rID) noexcept {
    if (compliancePlugin_) compliancePlugin_->init(sID, rID);
}

void ComplianceBridgePlugin::initialiseCallbacks(std::shared_ptr<ComplianceCMPCallbacks> cbs) noexcept {
    if (compliancePlugin_) compliancePlugin_->initialiseCallbacks(std::move(cbs));
}

void ComplianceBridgePlugin::initialiseCMP() noexcept {
    if (compliancePlugin_) compliancePlugin_->initialiseCMP();
}

void ComplianceBridgePlugin::showCMPFirstLayer(std::any context) noexcept {
    if (compliancePlugin_) compliancePlugin_->showCMPFirstLayer(std::move(context));
}

void ComplianceBridgePlugin::showCMPSecondLayer(std::any context) noexcept {
    if (compliancePlugin_) compliancePlugin_->showCMPSecondLayer(std::move(context));
}

void ComplianceBridgePlugin::getTCStringInCallback() noexcept {
    if (compliancePlugin_) compliancePlugin_->getTCStringInCallback();
}

}  // namespace VornCore
