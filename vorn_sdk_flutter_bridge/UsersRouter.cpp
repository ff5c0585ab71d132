/*
 * Checks the first two pieces of a method name and hands a matching call, with its reply, to the
 * sign-in router it holds.
 */
#include "UsersRouter.h"

#include <vector>

#include "BridgeState.h"
#include "MethodName.h"
#include "core/utils/BoundaryGuard.h"

namespace VornFlutterBridge {

UsersRouter::UsersRouter() noexcept : UsersRouter(nullptr) {}

// The fallback keeps authRouter_ non-null for the router's whole life; handleRoute relies on that
// and dereferences it without a check.
UsersRouter::UsersRouter(std::shared_ptr<AuthRouter> authRouter) noexcept
    : authRouter_(authRouter ? std::move(authRouter) : std::make_shared<AuthRouter>()) {}

void UsersRouter::handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) noexcept {
    VornCore::guardBoundary(logTag_, "handleRoute", [&] {
        const std::string& method = call.method_name();
        const std::vector<std::string> pieces = MethodName::pieces(method);
        // Two pieces are enough here, since the command itself is left to the sign-in router.
        if (pieces.size() >= 2 && pieces[0] == classRoute_ && pieces[1] == authRouter_->classRoute()) {
            authRouter_->handleRoute(call, std::move(result));
            return;
        }
        BridgeState::logger().error(logTag_,
                                    "Vorn UsersRouter.handleRoute called with invalid method : " + method);
    });
}

}  // namespace VornFlutterBridge
