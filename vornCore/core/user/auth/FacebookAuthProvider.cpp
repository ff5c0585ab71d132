/*
 * Adapts the sign-in manager's calls to a FacebookLoginManager, which does the actual work.
 * setCallbacks must come first: it creates that manager around the sink and sets initialized_,
 * which login, logout and processFacebookUserData check before going on. Results from the host
 * layer come back through processFacebookUserData and are passed to the same manager. Failures are
 * logged here and not thrown, so callers see a normal return.
 */
#include "core/user/auth/FacebookAuthProvider.h"

#include "core/utils/logger/ModuleLogger.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{FacebookAuthProvider::TAG};

}  // namespace

void FacebookAuthProvider::setCallbacks(std::shared_ptr<IFacebookCallbacks> callbacks) noexcept {
    try {
        // The flag is set only after the manager exists. If creation throws on the first call, the
        // provider stays uninitialized and later requests end with an error line; on a repeated
        // call the earlier manager stays in place. A successful repeat replaces the manager, along
        // with whatever state the old one held.
        providerLoginManager_ = std::make_shared<FacebookLoginManager>(std::move(callbacks));
        initialized_ = true;
    } catch (...) {
        kLog.messageFailure("setCallbacks :- ERROR: Exception creating the Facebook login manager - ",
                            std::current_exception());
    }
}

void FacebookAuthProvider::login(const std::optional<DataMap>& loginInfo) noexcept {
    try {
        kLog.debug("login :- Facebook Sign-In login request received");
        if (!initialized_) {
            kLog.error("login :- ERROR: Facebook provider not initialized, cannot proceed with login");
            return;
        }
        // Points into loginInfo rather than copying; the caller's map outlives this call, so the
        // pointer and the text reference below stay valid.
        const DataMap* permissions = nullptr;
        if (loginInfo && loginInfo->is_object()) {
            const auto it = loginInfo->find("p");
            // Only a text under "p" is accepted: {"p": "email"} goes on with "email", while {"p":
            // ["email"]}, a missing key or an absent map ends at the error below. An empty text
            // counts as present and is passed on.
            if (it != loginInfo->end() && it->is_string()) permissions = &*it;
        }
        if (!permissions) {
            kLog.error("login :- ERROR: Invalid login info - missing permissions parameter");
            return;
        }
        const auto& text = permissions->get_ref<const std::string&>();
        kLog.info(
            "login :- Starting Facebook Sign-In through FacebookLoginManager with Permissions parameter: " +
            text);
        if (providerLoginManager_) providerLoginManager_->login(text);
    } catch (...) {
        kLog.messageFailure("login :- ERROR: Exception during Facebook Sign-In - ", std::current_exception());
    }
}

void FacebookAuthProvider::logout() noexcept {
    try {
        kLog.debug("logout :- Facebook Sign-Out request received");
        if (!initialized_) {
            kLog.error("logout :- ERROR: Facebook provider not initialized, cannot proceed with logout");
            return;
        }
        kLog.info("logout :- Starting Facebook Sign-Out through FacebookLoginManager");
        if (providerLoginManager_) providerLoginManager_->logout();
    } catch (...) {
        kLog.messageFailure("logout :- ERROR: Exception during Facebook Sign-Out - ",
                            std::current_exception());
    }
}

bool FacebookAuthProvider::isLoggedIn() noexcept {
    try {
        kLog.debug("isLoggedIn :- Checking Facebook Sign-In status");
        // Needs no initialized_ check: without a manager the answer is simply false, which is also
        // the answer when the query throws.
        const bool answer = providerLoginManager_ ? providerLoginManager_->isLoggedIn() : false;
        kLog.debug(std::string("isLoggedIn :- Facebook Sign-In status result: ") +
                   (answer ? "true" : "false"));
        return answer;
    } catch (...) {
        kLog.messageFailure("isLoggedIn :- ERROR: Exception checking Facebook Sign-In status - ",
                            std::current_exception());
        return false;
    }
}

void FacebookAuthProvider::getRefreshToken() noexcept {
    // Only leaves a log line; no token is requested and the sink hears nothing.
    kLog.debug("getRefreshToken :- Facebook refresh token request not supported on iOS");
}

void FacebookAuthProvider::processFacebookUserData(const std::string& actionType,
                                                   const AuthUserData& userData) noexcept {
    try {
        kLog.debug(
            "processFacebookUserData :- Processing Facebook user data from Plova post action callback : " +
            actionType);
        // A result that arrives before setCallbacks has succeeded is dropped with an error line,
        // not kept for later.
        if (!initialized_) {
            kLog.error(
                "processFacebookUserData :- ERROR: Facebook provider not initialized, cannot process user "
                "data");
            return;
        }
        // The action type and the record are handed on unchanged; telling a login result from a
        // logout result is left to the login manager.
        if (providerLoginManager_) providerLoginManager_->postActionCallback(actionType, userData);
    } catch (...) {
        kLog.messageFailure("processFacebookUserData :- ERROR: Exception processing Facebook user data - ",
                            std::current_exception());
    }
}

}  // namespace VornCore
