#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "PlovaExport.h"
#include "ui/ViewController.h"

namespace PlovaCode {

// Facebook login and logout on the Facebook SDK, reported to the core's Facebook auth provider.
// A login ends in one record: success 0 with the profile and the granted permissions, or -1 for a
// cancelled or failed dialog or profile request. A login while a valid token exists shows no
// dialog and reports the profile and the token's permissions as a fresh login would. Outcomes go
// to the core on the thread the SDK answers on; logout reports before it returns. Writes no log.
class PLOVA_CODE_API FacebookLoginManager {
  public:
    FacebookLoginManager() = delete;

    // `permissions` comma-separated (trimmed, empty pieces dropped); `from` presents the dialog.
    static void login(const std::string& permissions,
                      const std::shared_ptr<VornPlatform::ViewController>& from) noexcept;
    // A current access token exists and has not expired.
    static bool isFacebookLoggedIn() noexcept;
    static void logout() noexcept;
    // Code 0 with the Graph result (profile fields taken when they are texts), 1 (cancelled) or 2
    // (failed): the login record to the registered Facebook auth provider, or dropped.
    static void sendLoginCallback(const std::optional<nlohmann::json>& result, int code) noexcept;

    // The permissions granted in the last successful login, joined by ",".
    static std::string grantedPermissions();

  private:
    static std::vector<std::string> validatePermissions(const std::string& permissions);
};

}  // namespace PlovaCode
