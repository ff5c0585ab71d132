#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facebook/LoginManagerLoginResult.h"
#include "facebook/SdkError.h"
#include "ui/ViewController.h"

namespace VornPlatform {

// The Facebook SDK's login: logIn shows the dialog over `from` and answers the handler later (a
// result, an error, or in odd cases neither); logOut drops the current token at once.
class LoginManager {
  public:
    using LoginHandler = std::function<void(const std::shared_ptr<LoginManagerLoginResult>& result,
                                            const std::optional<SdkError>& error)>;

    LoginManager();

    void logIn(const std::vector<std::string>& permissions, const std::shared_ptr<ViewController>& from,
               LoginHandler handler);
    void logOut();
};

}  // namespace VornPlatform
