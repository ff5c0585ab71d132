/*
 * Passes sign-in requests from the auth layer, and results from the host and the app, to one
 * AppleLoginManager. setCallbacks creates that manager and must come first; before it, the other
 * operations defined here log an error and return without calling anyone back. Each body is
 * wrapped in a catch-all because the methods are noexcept and an escaping exception would end the
 * process.
 */
#include "core/user/auth/AppleAuthProvider.h"

#include "core/utils/logger/ModuleLogger.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{AppleAuthProvider::TAG};

}  // namespace

void AppleAuthProvider::setCallbacks(std::shared_ptr<IAppleCallbacks> callbacks) noexcept {
    try {
        // A second call would replace the manager and with it the pending sign-in it holds. If
        // construction throws, the former manager and flag stay as they were.
        providerLoginManager_ = std::make_shared<AppleLoginManager>(std::move(callbacks));
        // Set only after the pointer is in place, so a true flag implies that a manager exists.
        initialized_ = true;
    } catch (...) {
        kLog.messageFailure("setCallbacks :- ERROR: Exception creating the Apple login manager - ",
                            std::current_exception());
    }
}

void AppleAuthProvider::login(const std::optional<DataMap>&) noexcept {
    try {
        kLog.debug("login :- Apple Sign-In login request received");
        if (!initialized_) {
            kLog.error("login :- ERROR: Apple provider not initialized, cannot proceed with login");
            return;
        }
        // The empty text goes on as the permissions argument, through the manager, to the
        // registered Apple provider.
        if (providerLoginManager_) providerLoginManager_->login("");
    } catch (...) {
        kLog.messageFailure("login :- ERROR: Exception during Apple Sign-In - ", std::current_exception());
    }
}

void AppleAuthProvider::logout() noexcept {
    try {
        kLog.debug("logout :- Apple Sign-Out request received");
        if (!initialized_) {
            kLog.error("logout :- ERROR: Apple provider not initialized, cannot proceed with logout");
            return;
        }
        if (providerLoginManager_) providerLoginManager_->logout();
    } catch (...) {
        kLog.messageFailure("logout :- ERROR: Exception during Apple Sign-Out - ", std::current_exception());
    }
}

void AppleAuthProvider::processAppleUserData(const std::string& actionType,
                                             const AppleUserData& userData) noexcept {
    try {
        kLog.debug("processAppleUserData :- Processing Apple user data from Plova");
        if (!initialized_) {
            kLog.error(
                "processAppleUserData :- ERROR: Apple provider not initialized, cannot process user data");
            return;
        }
        // This word differs from AppleLoginManager::LOGIN: "login" is accepted, while
        // "apple_login" ends in the error branch and its user data goes no further.
        if (actionType == "login") {
            if (providerLoginManager_) providerLoginManager_->processAppleUserData(userData);
        } else {
            kLog.error("processAppleUserData :- ERROR: Unknown action type: " + actionType);
        }
    } catch (...) {
        kLog.messageFailure("processAppleUserData :- ERROR: Exception processing Apple user data - ",
                            std::current_exception());
    }
}

void AppleAuthProvider::handleFirebaseValidation(const DataMap& firebaseResult) noexcept {
    try {
        if (!initialized_) {
            kLog.error(
                "handleFirebaseValidation :- ERROR: Apple provider not initialized, cannot handle Firebase "
                "validation");
            return;
        }
        // The manager decides whether the outcome fits the pending sign-in; nothing in the result
        // is examined here.
        if (providerLoginManager_) providerLoginManager_->handleFirebaseValidation(firebaseResult);
    } catch (...) {
        kLog.messageFailure("handleFirebaseValidation :- ERROR: Exception handling Firebase validation - ",
                            std::current_exception());
    }
}

}  // namespace VornCore
