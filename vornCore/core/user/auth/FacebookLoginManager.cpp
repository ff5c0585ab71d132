/*
 * Carries Facebook login in both directions: requests go out to the provider that ProviderRegistry
 * holds, and results come back through postActionCallback to the callbacks fixed at construction.
 * The provider is looked up anew for each request, so no reference to it is kept here. login and
 * logout return nothing, so a caller learns no outcome from the call itself. Log lines show a
 * user's fields as present or absent, or as a short id prefix, rather than in full.
 */
#include "core/user/auth/FacebookLoginManager.h"

#include <utility>

#include "core/providers/ProviderRegistry.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/logger/ModuleLogger.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{FacebookLoginManager::TAG};

// Absent and empty count alike, and the value itself stays out of the log.
const char* providedOrNot(const std::optional<std::string>& value) {
    return value && !value->empty() ? "provided" : "not provided";
}

// The first two characters (code points) of `id`: enough to tell users apart in a log, not
// enough to name one.
std::string idPrefix(const std::string& id) {
    // For "éa7" the first pass takes the lead byte C3 and its continuation byte A9, the second
    // takes "a", so end is 3 and no character is split. An id of one character is returned whole.
    size_t end = 0;
    for (int chars = 0; chars < 2 && end < id.size(); ++chars) {
        ++end;
        while (end < id.size() && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) ++end;
    }
    return id.substr(0, end);
}

// The key names of `object`, joined by ",".
std::string keyNames(const nlohmann::ordered_json& object) {
    std::string names;
    for (const auto& [key, value] : object.items()) {
        if (!names.empty()) names += ",";
        names += key;
    }
    return names;
}

}  // namespace

FacebookLoginManager::FacebookLoginManager(std::shared_ptr<IFacebookCallbacks> callbacks) noexcept
    : callbacks_(std::move(callbacks)) {}

void FacebookLoginManager::login(const std::string& permissions) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    // Lookup and call share one try, because an exception leaving a noexcept method would
    // terminate the process.
    try {
        ProviderRegistry::shared().getFacebookProvider()->login(permissions);
    } catch (...) {
        kLog.messageFailure("login :- ERROR: Exception during Facebook login - ", std::current_exception());
    }
}

void FacebookLoginManager::logout() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    try {
        ProviderRegistry::shared().getFacebookProvider()->logout();
    } catch (...) {
        kLog.messageFailure("logout :- ERROR: Exception during Facebook logout - ", std::current_exception());
    }
}

bool FacebookLoginManager::isLoggedIn() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    try {
        return ProviderRegistry::shared().getFacebookProvider()->isLoggedIn();
    } catch (...) {
        kLog.messageFailure("isLoggedIn :- ERROR: Exception checking Facebook login status - ",
                            std::current_exception());
        // A caller cannot tell this false from a real logged-out state; the log line alone shows
        // the difference.
        return false;
    }
}

void FacebookLoginManager::postActionCallback(const std::string& actionType,
                                              const AuthUserData& callbackData) noexcept {
    // The callback runs inside this try, so an exception it throws is logged as well and does not
    // reach the host's delivering code.
    try {
        if (actionType == LOGIN) {
            kLog.debug("postActionCallback :- Processing LOGIN callback");
            auto d = toJsonObject(callbackData);
            // The key names must be read here, before the next statement moves d into the
            // response.
            kLog.debug("postActionCallback :- Login JSON object created successfully " + keyNames(d));
            if (callbacks_) callbacks_->postSignInCallback(VornNativeResponse(true, std::move(d)));
        } else if (actionType == LOGOUT) {
            if (callbacks_) callbacks_->postSignOutCallback(VornNativeResponse(true));
        } else {
            kLog.error("postActionCallback :- Unknown action type: " + actionType);
        }
    } catch (...) {
        kLog.messageFailure("postActionCallback :- ERROR: Exception posting callback - ",
                            std::current_exception());
    }
}

nlohmann::ordered_json FacebookLoginManager::toJsonObject(const AuthUserData& user) {
    kLog.debug("toJsonObject :- Converting Facebook user data to JSON");
    kLog.debug("toJsonObject :- User success code: " + std::to_string(user.success()));
    kLog.debug("toJsonObject :- User ID: " +
               (user.id() ? idPrefix(*user.id()) : std::string("not provided")));
    kLog.debug(std::string("toJsonObject :- User name: ") + providedOrNot(user.name()));
    kLog.debug(std::string("toJsonObject :- User email: ") + providedOrNot(user.email()));
    auto encoded = user.toJson();
    if (user.success() == -1) {
        kLog.debug("toJsonObject :- Error case - returning minimal JSON (type + success only)");
        // Each inner pair has two elements with a string first, so the braces build a JSON object
        // and not an array.
        return {{"type", encoded["type"]}, {"success", encoded["success"]}};
    }
    kLog.debug("toJsonObject :- Success case - returning full user data JSON");
    return encoded;
}

}  // namespace VornCore
