/*
 * Gives BridgeState one factory for each of the three router classes, so that the routers can be
 * built later by code that does not name their types. Only the vitals factory takes the
 * configuration.
 */
#include "RouterRegistrant.h"

#include <memory>

#include "BridgeState.h"
#include "ComplianceRouter.h"
#include "UsersRouter.h"
#include "VitalsRouter.h"
#include "VornConfiguration.h"

namespace VornFlutterBridge {

void RouterRegistrant::registerRouters() noexcept {
    BridgeState::installVitalsRouterFactory(
        [](const VornConfiguration& configuration) { return std::make_shared<VitalsRouter>(configuration); });
    BridgeState::installUsersRouterFactory([] { return std::make_shared<UsersRouter>(); });
    BridgeState::installComplianceRouterFactory([] { return std::make_shared<ComplianceRouter>(); });
}

}  // namespace VornFlutterBridge
