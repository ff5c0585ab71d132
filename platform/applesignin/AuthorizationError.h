#pragma once

#include <string>

namespace VornPlatform {

// Why an authorization did not complete.
class AuthorizationError {
  public:
    static constexpr int kUnknown = 1000;
    static constexpr int kCanceled = 1001;
    static constexpr int kInvalidResponse = 1002;
    static constexpr int kNotHandled = 1003;
    static constexpr int kFailed = 1004;

    int code = kUnknown;
    std::string message;
};

}  // namespace VornPlatform
