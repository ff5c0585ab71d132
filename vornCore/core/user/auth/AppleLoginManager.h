#pragma once

#include <any>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "VornExport.h"
#include "client/IAppleCallbacks.h"
#include "core/user/auth/AppleUserData.h"
#include "core/user/auth/AppleUserResponseData.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/vitals/requestHandler/DataMap.h"

namespace VornCore {

// The work of Sign in with Apple behind AppleAuthProvider. It starts the host's sign-in, keeps the
// host's result as the pending sign-in while the embedding app validates the identity token and
// raw nonce with Firebase, and sends the identity to the game once the app reports a matching
// "true" outcome. Every result reaches the sink synchronously on the thread that delivered it.
//
// The pending sign-in is written on the thread that delivers the host's result and read on the
// app's thread: it is guarded, and the host is never called with the lock held (the app may
// answer from inside the hand-off). No operation lets a failure out.
class VORN_CORE_API AppleLoginManager {
  public:
    static constexpr const char* TAG = "vorn.userAuth.apple.loginManager";
    static constexpr const char* LOGIN = "apple_login";
    static constexpr const char* LOGOUT = "apple_logout";

    explicit AppleLoginManager(std::shared_ptr<IAppleCallbacks> callbacks) noexcept;

    // The host's sign-in (the permissions text is passed on unchanged).
    void login(const std::string& permissions) noexcept;
    // The host's sign-out; also drops the pending sign-in, so that an outcome reported afterwards
    // cannot sign the user in again. Nothing is sent to the game.
    void logout() noexcept;
    // A host result with user id, identity token and nonce becomes the pending sign-in and goes
    // to the app's Firebase step; any other sends the failure result {"success":"false"}.
    void processAppleUserData(const AppleUserData& userData) noexcept;
    // The app's outcome: "success" "true" with the pending sign-in's token and raw nonce sends the
    // identity (and keeps the pending sign-in); "true" without a match only logs; anything else
    // drops the pending sign-in.
    void handleFirebaseValidation(const DataMap& firebaseResult) noexcept;
    // LOGIN with an AppleUserResponseData: postSignInCallback with its JSON; LOGOUT:
    // postSignOutCallback with {}; any other type is logged.
    void postActionCallback(const std::string& actionType, const std::any& callbackData) noexcept;
    // {"success":"false"} for a failure record, else the record's JSON.
    static nlohmann::ordered_json toJsonObject(const AppleUserResponseData& user);

    // The pending sign-in (the idle record when there is none).
    AppleUserData appleUserData() const;
    // The idle record: "apple_login", -1, no optional field.
    static AppleUserData idleRecord();

  private:
    void resetToIdle() noexcept;
    void sendFailure() noexcept;

    const std::shared_ptr<IAppleCallbacks> callbacks_;
    mutable Mutex mutex_;
    AppleUserData appleUserData_ VORN_GUARDED_BY(mutex_);
};

}  // namespace VornCore
