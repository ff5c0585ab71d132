/*
 * Runs a sign-in in two steps around a single pending record. processAppleUserData stores the
 * host's result and hands token and nonce to the app; handleFirebaseValidation later compares the
 * app's outcome with that record and, on a match, sends the identity through postActionCallback.
 * logout and any outcome other than "true" put the idle record back. The record is shared between
 * threads, so it is touched under mutex_, and calls to the host or the callbacks are made after
 * the lock is released.
 */
#include "core/user/auth/AppleLoginManager.h"

#include <stdexcept>
#include <utility>

#include "client/Vorn.h"
#include "core/providers/ProviderRegistry.h"
#include "core/utils/FailureText.h"
#include "core/utils/logger/ModuleLogger.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{AppleLoginManager::TAG};

bool presentAndNotEmpty(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// The failure's text form: its kind, and ": " with its message when it has one.
std::string kindAndMessage(const std::exception_ptr& e) {
    std::string text = failureText(e);
    // Both tests are needed: a text "K: " without a message becomes "K", while a real message that
    // happens to end in ": " is kept whole.
    if (failureMessage(e) == "null" && text.ends_with(": ")) text.resize(text.size() - 2);
    return text;
}

}  // namespace

AppleLoginManager::AppleLoginManager(std::shared_ptr<IAppleCallbacks> callbacks) noexcept
    : callbacks_(std::move(callbacks)), appleUserData_(idleRecord()) {}

AppleUserData AppleLoginManager::idleRecord() {
    // The -1 keeps the idle record from ever matching in handleFirebaseValidation, which requires
    // 0. Without it, an outcome lacking token and nonce would equal the idle record's two empty
    // optionals.
    return AppleUserData(LOGIN, -1);
}

AppleUserData AppleLoginManager::appleUserData() const {
    MutexLock lock(mutex_);
    return appleUserData_;
}

void AppleLoginManager::resetToIdle() noexcept {
    try {
        // Built before locking, so the allocation happens outside the lock, which then covers just
        // the move.
        auto idle = idleRecord();
        MutexLock lock(mutex_);
        appleUserData_ = std::move(idle);
    } catch (...) {
        kLog.logged("resetToIdle :- ERROR: ", std::current_exception());
    }
}

void AppleLoginManager::login(const std::string& permissions) noexcept {
    try {
        // The provider is looked up on each call, so one registered after this manager was made is
        // still used.
        ProviderRegistry::shared().getAppleProvider()->login(permissions);
    } catch (...) {
        kLog.messageFailure("login :- ERROR: Exception during Apple login - ", std::current_exception());
    }
}

void AppleLoginManager::logout() noexcept {
    // Dropped before the host is called, so the pending sign-in is gone even if the host's logout
    // throws or an outcome arrives during it.
    resetToIdle();
    try {
        ProviderRegistry::shared().getAppleProvider()->logout();
    } catch (...) {
        kLog.messageFailure("logout :- ERROR: Exception during Apple logout - ", std::current_exception());
    }
}

void AppleLoginManager::processAppleUserData(const AppleUserData& userData) noexcept {
    try {
        // Name and email are not required; they may be absent and are passed on as they are.
        if (presentAndNotEmpty(userData.id()) && presentAndNotEmpty(userData.idToken()) &&
            presentAndNotEmpty(userData.nonce())) {
            {
                // The record must be stored before the hand-off, because the app may answer from
                // inside it. The inner block ends the lock first, since that answer takes the same
                // mutex.
                MutexLock lock(mutex_);
                appleUserData_ = userData;
            }
            kLog.info("processAppleUserData :- Sending Apple user data to Game for Firebase authentication");
            const auto host = Vorn::requireInstance()->bridgeSpecific();
            // Throwing leads through the catch below to sendFailure, so the game still gets an
            // answer.
            if (!host) throw std::logic_error("the entry object has no host callbacks");
            host->appleFirebaseAuthentication(*userData.idToken(), *userData.nonce());
            return;
        }
        kLog.error(
            "processAppleUserData :- ERROR: Missing essential Apple user data (id, idToken, or nonce)");
    } catch (...) {
        kLog.messageFailure("processAppleUserData :- ERROR: Exception processing Apple user data - ",
                            std::current_exception());
    }
    // Reached with a field missing or after an exception; the successful hand-off has already
    // returned.
    sendFailure();
}

void AppleLoginManager::sendFailure() noexcept {
    try {
        // The any must hold exactly this type, since postActionCallback casts to it.
        postActionCallback(LOGIN, std::any(AppleUserResponseData("false")));
    } catch (...) {
        kLog.logged("processAppleUserData :- ERROR: ", std::current_exception());
    }
}

void AppleLoginManager::handleFirebaseValidation(const DataMap& firebaseResult) noexcept {
    try {
        // Only JSON strings count: a boolean true under "success" reads as absent, so it is
        // treated as a failed validation and resets the pending sign-in.
        const auto text = [&](const char* key) -> std::optional<std::string> {
            if (!firebaseResult.is_object()) return std::nullopt;
            const auto it = firebaseResult.find(key);
            if (it == firebaseResult.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        const auto success = text("success");
        const auto idToken = text("idToken");
        const auto rawNonce = text("rawNonce");
        if (success != "true") {
            resetToIdle();
            return;
        }
        // Filled under the lock and sent after it, so the callback can call back into this
        // manager.
        std::optional<AppleUserResponseData> result;
        {
            MutexLock lock(mutex_);
            // A stored record has a non-empty token and nonce, so an outcome lacking either cannot
            // match it.
            const AppleUserData& pending = appleUserData_;
            if (pending.type() == LOGIN && pending.success() == 0 && pending.nonce() == rawNonce &&
                pending.idToken() == idToken)
                result.emplace(*success, pending.id(), pending.email(), pending.name());
        }
        if (!result) {
            kLog.error(
                " \"handleFirebaseValidation :- Firebase validation Done but apple data not present\"");
            return;
        }
        postActionCallback(LOGIN, std::any(std::move(*result)));
        kLog.info("handleFirebaseValidation :- Final authentication callback sent successfully");
    } catch (...) {
        kLog.messageFailure("handleFirebaseValidation :- ERROR: Exception processing Firebase validation - ",
                            std::current_exception());
        resetToIdle();
    }
}

void AppleLoginManager::postActionCallback(const std::string& actionType,
                                           const std::any& callbackData) noexcept {
    try {
        if (actionType == LOGIN) {
            const auto& user = std::any_cast<const AppleUserResponseData&>(callbackData);
            auto d = toJsonObject(user);
            if (callbacks_) callbacks_->postSignInCallback(VornNativeResponse(true, std::move(d)));
        } else if (actionType == LOGOUT) {
            if (callbacks_) callbacks_->postSignOutCallback(VornNativeResponse(true));
        } else {
            kLog.error("postActionCallback :- ERROR: Unknown action type: " + actionType);
        }
    } catch (...) {
        // Kept in a variable so that the log line and the report to the host use the same failure.
        const auto failure = std::current_exception();
        // Composing the text can itself throw; the inner try stops that from leaving this noexcept
        // method and from skipping reportToHost.
        try {
            kLog.error("postActionCallback :- ERROR: Stack trace - " + kindAndMessage(failure));
        } catch (...) {
        }
        reportToHost(failure);
    }
}

nlohmann::ordered_json AppleLoginManager::toJsonObject(const AppleUserResponseData& user) {
    // A failure record is cut down to this one key, whatever else it carries.
    if (user.success() == "false") return {{"success", "false"}};
    return user.toJson();
}

}  // namespace VornCore
