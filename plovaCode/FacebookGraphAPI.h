#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace PlovaCode {

// The Graph API request of the signed-in user's profile; its outcome ends the login flow through
// FacebookLoginManager::sendLoginCallback. No state.
class FacebookGraphAPI {
  public:
    FacebookGraphAPI() = delete;

    // "/me" by "GET" with the profile fields.
    static void getUserInfo() noexcept;
    // Sends the request for the current access token (none, or expired: a failed login);
    // `apiId` is not used.
    static void makeMainAPICall(const std::string& graphPath, const std::string& mode,
                                const nlohmann::json& paramDict, int apiId) noexcept;
};

}  // namespace PlovaCode
