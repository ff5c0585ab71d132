/*
 * Login and logout have no effect, so the login state is constantly false.
 */
#include "core/providers/DefaultFacebookProvider.h"

namespace VornCore {

void DefaultFacebookProvider::login(const std::string&) {}

void DefaultFacebookProvider::logout() {}

bool DefaultFacebookProvider::isLoggedIn() {
    return false;
}

}  // namespace VornCore
