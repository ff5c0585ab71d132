#pragma once

#include <memory>
#include <string>

#include "AuthRouter.h"
#include "IRouteHandler.h"

namespace VornFlutterBridge {

// The users router in the plug-in's users slot: a Dart call "Users.auth.<command>" goes to its
// sign-in router; any other name is logged and gets no reply. The start-up and
// initialise(vornConfigs:) make one, with a new sign-in router, through the factory this class
// installs in BridgeState.
class UsersRouter : public IRouteHandler {
  public:
    static constexpr const char* CLASS_ROUTE = "Users";
    static constexpr const char* LOG_TAG = "vorn.UsersRouter";

    UsersRouter() noexcept;
    // Over the given sign-in router (a new one when null).
    explicit UsersRouter(std::shared_ptr<AuthRouter> authRouter) noexcept;

    const std::string& classRoute() const noexcept { return classRoute_; }
    const std::string& logTag() const noexcept { return logTag_; }
    const std::shared_ptr<AuthRouter>& authRouter() const noexcept { return authRouter_; }

    void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) noexcept override;

  private:
    const std::string classRoute_ = CLASS_ROUTE;
    const std::string logTag_ = LOG_TAG;
    const std::shared_ptr<AuthRouter> authRouter_;
};

}  // namespace VornFlutterBridge
