/*
 * Picks a consent operation from the dotted method name: the first piece must equal the router's
 * class route and the second names the command. Only "initialise" carries arguments and so goes
 * through initialize, while the others call ComplianceBridge directly.
 */
#include "ComplianceRouter.h"

#include <memory>
#include <vector>

#include "ArgumentReader.h"
#include "BridgeState.h"
#include "MethodName.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

void ComplianceRouter::handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) noexcept {
    VornCore::guardBoundary(logTag_, "handleRoute", [&] {
        const std::string& method = call.method_name();
        const std::vector<std::string> pieces = MethodName::pieces(method);
        BridgeState::logger().info(logTag_, "Vorn Inside ComplianceRouter.handleRoute with method : " +
                                                MethodName::piecesText(pieces));
        // Pieces after the second are ignored, so "ComplianceBridge.initialise.x" still runs
        // initialise, while "ComplianceBridge" alone gives one piece and falls through to the
        // invalid-method answer.
        if (pieces.size() >= 2 && pieces[0] == classRoute_) {
            // A known command is never answered: its result comes as an event.
            const std::string& command = pieces[1];
            // Each return leaves the lambda, which keeps a known command from reaching the
            // invalid-method call below.
            if (command == "initialise") return initialize(call);
            if (command == "initialiseCMP") return ComplianceBridge::initialiseCMP();
            if (command == "showCMPFirstLayer") return ComplianceBridge::showCMPFirstLayer();
            if (command == "showCMPSecondLayer") return ComplianceBridge::showCMPSecondLayer();
            if (command == "getTCStringInCallback") return ComplianceBridge::getTCStringInCallback();
            if (command == "showCMPIfNeeded") return ComplianceBridge::showCMPIfNeeded();
        }
        logInvalidMethodError(method, result);
    });
}

void ComplianceRouter::initialize(const VornPlatform::MethodCall& call) noexcept {
    VornCore::guardBoundary(logTag_, "initialize", [&] {
        const ArgumentReader arguments(call);
        const std::optional<std::string> sI = arguments.text("sI");
        const std::optional<std::string> rI = arguments.text("rI");
        // Tests presence, not content: an empty text passes.
        if (!sI || !rI) return;
        ComplianceBridge::initialise(*sI, *rI);
    });
}

}  // namespace VornFlutterBridge
