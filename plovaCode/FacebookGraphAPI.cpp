/*
 * Fetches the profile of the user behind the current access token and ends the login with the
 * outcome. getUserInfo builds the request, makeMainAPICall checks the token and sends it, and both
 * report failure to FacebookLoginManager as code 2. The granted permissions must be stored there
 * beforehand, since the callback reads them.
 */
#include "FacebookGraphAPI.h"

#include "AuthConstants.h"
#include "FacebookLoginManager.h"
#include "facebook/AccessToken.h"
#include "facebook/GraphRequest.h"

namespace PlovaCode {

void FacebookGraphAPI::getUserInfo() noexcept {
    try {
        makeMainAPICall(AuthConstants::FBAPI::graphPathMe, AuthConstants::FBAPI::methodGet,
                        {{"fields", AuthConstants::UserFields::allUserFields}},
                        AuthConstants::FBAPI::userInfoApiId);
    } catch (...) {
        // Reached when building the arguments throws; makeMainAPICall reports its own failures.
        FacebookLoginManager::sendLoginCallback(std::nullopt, 2);
    }
}

void FacebookGraphAPI::makeMainAPICall(const std::string& graphPath, const std::string& mode,
                                       const nlohmann::json& paramDict, int) noexcept {
    try {
        const auto token = VornPlatform::AccessToken::current();
        if (!token || token->isExpired()) {
            FacebookLoginManager::sendLoginCallback(std::nullopt, 2);
            return;
        }
        VornPlatform::GraphRequest(graphPath, paramDict, mode)
            .start([](const VornPlatform::GraphRequestConnection*, const nlohmann::json& result,
                      const std::optional<VornPlatform::SdkError>& error) {
                // On an error the result is passed too, but code 2 ignores it.
                FacebookLoginManager::sendLoginCallback(result, error ? 2 : 0);
            });
    } catch (...) {
        FacebookLoginManager::sendLoginCallback(std::nullopt, 2);
    }
}

}  // namespace PlovaCode
