#pragma once

#include <string>

namespace VornPlatform {

// A failure the Facebook SDK reports to a handler.
class SdkError {
  public:
    int code = 0;
    std::string message;
};

}  // namespace VornPlatform
