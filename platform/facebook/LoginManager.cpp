#include "facebook/LoginManager.h"

#include "facebook/FacebookStandIn.h"

namespace VornPlatform {

LoginManager::LoginManager() {
    FacebookStandIn::shared().recordLoginManager();
}

void LoginManager::logIn(const std::vector<std::string>& permissions,
                         const std::shared_ptr<ViewController>& from, LoginHandler handler) {
    FacebookStandIn::shared().logIn(permissions, from, std::move(handler));
}

void LoginManager::logOut() {
    FacebookStandIn::shared().logOut();
}

}  // namespace VornPlatform
