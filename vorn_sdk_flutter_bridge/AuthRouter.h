#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "AppleCallback.h"
#include "FacebookCallback.h"
#include "IRouteHandler.h"
#include "client/AuthManagerPlugin.h"
#include "core/user/auth/AuthProviderFactory.h"
#include "core/user/auth/AuthType.h"

namespace VornFlutterBridge {

// The sign-in commands "Users.auth.<command>" ("login", "isLoggedIn", "getRefreshToken",
// "logout") and the embedding app's Firebase outcome of an Apple sign-in, both handed to the
// core's sign-in facade. The Dart index "authType" is 0 for Facebook and 1 for Apple; the replies
// never wait for a sign-in's outcome, which reaches Dart later as an event of this router's two
// sinks.
//
// The facade and its callback map are made once, by the first call that reaches the core,
// whichever thread it comes from (a Dart command on the main thread, the app's hand-off on its
// own), and kept for the router's life. No operation throws.
class AuthRouter {
  public:
    static constexpr const char* CLASS_ROUTE = "auth";
    static constexpr const char* LOG_TAG = "vorn.AuthRouter";

    // Makes the provider factory that the facade is built with, once, when the facade is made.
    using ProviderFactoryMaker = std::function<std::shared_ptr<VornCore::AuthProviderFactory>()>;

    // A router whose facade uses the core's DefaultAuthProviderFactory.
    AuthRouter() noexcept;
    // A router whose facade uses the factory that `makeProviderFactory` gives (a null maker
    // counts as the default).
    explicit AuthRouter(ProviderFactoryMaker makeProviderFactory) noexcept;

    AuthRouter(const AuthRouter&) = delete;
    AuthRouter& operator=(const AuthRouter&) = delete;

    const std::string& classRoute() const noexcept { return classRoute_; }
    const std::string& logTag() const noexcept { return logTag_; }

    // A Dart call whose name begins "Users." and whose second piece is "auth" (the full name).
    // A name without a third piece, or with another second piece, is logged and gets no reply;
    // an unknown command is logged and answered not-implemented; a sign-in type index other
    // than 0 or 1 is answered with the error "INVALID_AUTH_TYPE" and the facade is not made.
    void handleRoute(const VornPlatform::MethodCall& call, FlutterResult result) noexcept;

    // 0 Facebook, 1 Apple; any other index is logged ("Invalid authType index: " + index) and
    // gives none.
    std::optional<VornCore::AuthType> getAuthType(int64_t authTypeIndex) const noexcept;

    // The app's outcome of the Firebase step ({"success", "idToken", "rawNonce"}) for the sign-in
    // of type `loginType`, handed to the facade; an invalid index is logged twice and dropped.
    // Runs on the caller's thread.
    void handleFirebaseValidation(int64_t loginType, const VornCore::DataMap& data) noexcept;

    // The router's two sinks, made with it.
    const std::shared_ptr<FacebookCallback>& myFacebookCallback() const noexcept {
        return myFacebookCallback_;
    }
    const std::shared_ptr<AppleCallback>& myAppleCallback() const noexcept { return myAppleCallback_; }

  private:
    void route(const VornPlatform::MethodCall& call, const FlutterResult& result);
    void logInvalidMethod(const std::string& method) const noexcept;
    // The facade, made at the first call.
    VornCore::AuthManagerPlugin& authManager();

    const std::string classRoute_ = CLASS_ROUTE;
    const std::string logTag_ = LOG_TAG;
    const std::shared_ptr<FacebookCallback> myFacebookCallback_;
    const std::shared_ptr<AppleCallback> myAppleCallback_;
    const ProviderFactoryMaker makeProviderFactory_;

    std::once_flag facadeOnce_;
    // Both written once under facadeOnce_, only read after it.
    std::unique_ptr<VornCore::AuthManager::CallbackMap> callbackMap_;
    std::unique_ptr<VornCore::AuthManagerPlugin> authManager_;
};

}  // namespace VornFlutterBridge
