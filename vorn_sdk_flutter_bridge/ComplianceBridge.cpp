#include "ComplianceBridge.h"

#include <any>
#include <atomic>

#include "ComplianceCallbacks.h"
#include "client/ComplianceBridgePlugin.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

namespace {

std::atomic<bool> gIsCMPInitialised{false};

// The context handed to the consent layers.
std::any emptyContext() {
    return std::any(std::string());
}

}  // namespace

std::shared_ptr<VornCore::ComplianceBridgePlugin> ComplianceBridge::compliance() noexcept {
    // Made once, by the first caller, whichever thread it is on; never destroyed, so that a
    // consent result arriving on the SDK's thread while the process exits still finds it.
    static const auto* const plugin =
        new std::shared_ptr<VornCore::ComplianceBridgePlugin>(VornCore::ComplianceBridgePlugin::create());
    return *plugin;
}

void ComplianceBridge::initialise(const std::string& sI, const std::string& rI) noexcept {
    VornCore::guardBoundary(LOG_TAG, "initialise", [&] {
        auto plugin = compliance();
        if (!plugin) return;
        plugin->initialiseCallbacks(std::make_shared<ComplianceCallbacks>());
        plugin->init(sI, rI);
        gIsCMPInitialised.store(true);
    });
}

void ComplianceBridge::initialiseCMP() noexcept {
    if (auto plugin = compliance()) plugin->initialiseCMP();
}

void ComplianceBridge::showCMPIfNeeded() noexcept {}

void ComplianceBridge::showCMPFirstLayer() noexcept {
    VornCore::guardBoundary(LOG_TAG, "showCMPFirstLayer", [&] {
        if (auto plugin = compliance()) plugin->showCMPFirstLayer(emptyContext());
    });
}

void ComplianceBridge::showCMPSecondLayer() noexcept {
    VornCore::guardBoundary(LOG_TAG, "showCMPSecondLayer", [&] {
        if (auto plugin = compliance()) plugin->showCMPSecondLayer(emptyContext());
    });
}

void ComplianceBridge::getTCStringInCallback() noexcept {
    if (auto plugin = compliance()) plugin->getTCStringInCallback();
}

bool ComplianceBridge::isCMPInitialised() noexcept {
    return gIsCMPInitialised.load();
}

void ComplianceBridge::setIsCMPInitialised(bool value) noexcept {
    gIsCMPInitialised.store(value);
}

}  // namespace VornFlutterBridge
