#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace VornPlatform {

// The Facebook SDK's access token of the signed-in user, with the permissions it grants; the
// SDK keeps one current token (none when nobody is signed in). Expiry follows the platform clock.
class AccessToken {
  public:
    AccessToken(std::string tokenString, std::string userId, std::set<std::string> permissions,
                int64_t expirationMs);

    const std::string& tokenString() const { return tokenString_; }
    const std::string& userId() const { return userId_; }
    const std::set<std::string>& permissions() const { return permissions_; }
    int64_t expirationMs() const { return expirationMs_; }
    bool isExpired() const;

    static std::shared_ptr<AccessToken> current();
    static void setCurrent(std::shared_ptr<AccessToken> token);

  private:
    std::string tokenString_;
    std::string userId_;
    std::set<std::string> permissions_;
    int64_t expirationMs_;
};

}  // namespace VornPlatform
