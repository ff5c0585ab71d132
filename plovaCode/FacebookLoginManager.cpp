/*
 * Runs a Facebook login from the dialog to one record for the core's auth provider. login either
 * skips the dialog for a valid token or waits for the SDK's answer, stores the granted permissions
 * and has FacebookGraphAPI fetch the profile. That request comes back through sendLoginCallback,
 * which builds the record and passes it to deliver. The permissions are shared state under a
 * mutex, because they are written before the request and read when its answer arrives, perhaps on
 * another thread.
 */
#include "FacebookLoginManager.h"

#include <set>

#include "AuthConstants.h"
#include "FacebookGraphAPI.h"
#include "core/providers/ProviderRegistry.h"
#include "core/user/auth/AuthUserData.h"
#include "core/user/auth/FacebookAuthProvider.h"
#include "core/utils/ThreadAnnotations.h"
#include "facebook/AccessToken.h"
#include "facebook/LoginManager.h"
#include "foundation/NoDestructor.h"

namespace PlovaCode {
namespace {

VornCore::Mutex gMutex;
VornPlatform::NoDestructor<std::string> gGrantedPermissions VORN_GUARDED_BY(gMutex);

// The SDK's login manager, made once on first use (thread-safe).
VornPlatform::LoginManager& loginManager() {
    static VornPlatform::NoDestructor<VornPlatform::LoginManager> manager;
    return *manager;
}

// A std::set iterates in sorted order, so the text does not depend on the order of granting:
// public_profile and email give "email,public_profile".
std::string joined(const std::set<std::string>& permissions) {
    std::string text;
    for (const auto& p : permissions) {
        if (!text.empty()) text += ",";
        text += p;
    }
    return text;
}

void setGrantedPermissions(std::string text) {
    VornCore::MutexLock lock(gMutex);
    *gGrantedPermissions = std::move(text);
}

std::optional<std::string> textAt(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    // A missing field, a JSON null and a number all become nullopt, so get never meets a type it
    // would throw on.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Hands `record` to the core's Facebook auth provider, or drops it when there is none.
void deliver(const std::string& actionType, const VornCore::AuthUserData& record) {
    // A registered provider of another type casts to null, and the record is dropped as well.
    const auto provider = std::dynamic_pointer_cast<VornCore::FacebookAuthProvider>(
        VornCore::ProviderRegistry::providerRegistry().getFacebookAuthProvider());
    if (provider) provider->processFacebookUserData(actionType, record);
}

}  // namespace

std::string FacebookLoginManager::grantedPermissions() {
    VornCore::MutexLock lock(gMutex);
    // Returns a copy made under the lock; a reference would be read after the mutex is released.
    return *gGrantedPermissions;
}

// Cuts at commas and trims each piece, so " email, ,public_profile" gives "email" and
// "public_profile".
std::vector<std::string> FacebookLoginManager::validatePermissions(const std::string& permissions) {
    static constexpr const char* kBlank = " \t\n\r\v\f";
    std::vector<std::string> list;
    size_t start = 0;
    // The bound includes size() so that the piece after the last comma is handled too. For "a,"
    // start reaches 2, substr(2, 0) is legal and empty, and start = 3 then ends the loop.
    while (start <= permissions.size()) {
        size_t end = permissions.find(',', start);
        if (end == std::string::npos) end = permissions.size();
        const std::string piece = permissions.substr(start, end - start);
        const size_t first = piece.find_first_not_of(kBlank);
        if (first != std::string::npos)
            list.push_back(piece.substr(first, piece.find_last_not_of(kBlank) - first + 1));
        start = end + 1;
    }
    return list;
}

void FacebookLoginManager::login(const std::string& permissions,
                                 const std::shared_ptr<VornPlatform::ViewController>& from) noexcept {
    try {
        if (isFacebookLoggedIn()) {
            // Already signed in: no dialog; the profile is reported with the token's permissions.
            const auto token = VornPlatform::AccessToken::current();
            // The token may be gone since the check above, hence the test for null.
            setGrantedPermissions(token ? joined(token->permissions()) : "");
            FacebookGraphAPI::getUserInfo();
            return;
        }
        loginManager().logIn(validatePermissions(permissions), from,
                             [](const std::shared_ptr<VornPlatform::LoginManagerLoginResult>& result,
                                const std::optional<VornPlatform::SdkError>& error) {
                                 if (error || !result) {
                                     // Neither a result nor an error is a failed login too.
                                     sendLoginCallback(std::nullopt, 2);
                                 } else if (result->isCancelled) {
                                     sendLoginCallback(std::nullopt, 1);
                                 } else {
                                     // Must precede getUserInfo, whose answer makes
                                     // sendLoginCallback read this text.
                                     setGrantedPermissions(joined(result->grantedPermissions));
                                     FacebookGraphAPI::getUserInfo();
                                 }
                             });
    } catch (...) {
        sendLoginCallback(std::nullopt, 2);
    }
}

bool FacebookLoginManager::isFacebookLoggedIn() noexcept {
    try {
        const auto token = VornPlatform::AccessToken::current();
        return token && !token->isExpired();
    } catch (...) {
        return false;
    }
}

void FacebookLoginManager::logout() noexcept {
    try {
        loginManager().logOut();
        // Asked after logOut: 0 in the record means a valid token is still there, 1 that none is.
        deliver(AuthConstants::TYPE_LOGOUT,
                VornCore::AuthUserData(AuthConstants::TYPE_LOGOUT, isFacebookLoggedIn() ? 0 : 1));
    } catch (...) {
        // Nobody to tell: the provider layer writes no log.
    }
}

void FacebookLoginManager::sendLoginCallback(const std::optional<nlohmann::json>& result, int code) noexcept {
    try {
        // Any other code goes on to the success record.
        if (code == 1 || code == 2) {
            deliver(AuthConstants::TYPE_LOGIN, VornCore::AuthUserData(AuthConstants::TYPE_LOGIN, -1));
            return;
        }
        std::optional<std::vector<std::string>> permissions;
        // The whole joined text becomes the single element of the list: "email,public_profile" is
        // one entry, not two. With nothing granted the optional stays empty.
        if (auto granted = grantedPermissions(); !granted.empty()) permissions.emplace({std::move(granted)});
        std::optional<std::string> id, name, gender, email, tokenForBusiness;
        // Another kind of result, or none, still gives a success record, with the profile fields
        // empty.
        if (result && result->is_object()) {
            id = textAt(*result, AuthConstants::UserFields::id);
            name = textAt(*result, AuthConstants::UserFields::name);
            gender = textAt(*result, AuthConstants::UserFields::gender);
            email = textAt(*result, AuthConstants::UserFields::email);
            tokenForBusiness = textAt(*result, AuthConstants::UserFields::tokenForBusiness);
        }
        deliver(AuthConstants::TYPE_LOGIN,
                VornCore::AuthUserData(AuthConstants::TYPE_LOGIN, 0, std::move(id), std::move(name),
                                       std::move(gender), std::move(email), std::move(tokenForBusiness),
                                       std::move(permissions)));
    } catch (...) {
        // Nobody to tell: the provider layer writes no log.
    }
}

}  // namespace PlovaCode
