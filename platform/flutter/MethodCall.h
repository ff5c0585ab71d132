#pragma once

#include <memory>
#include <string>

#include "flutter/EncodableValue.h"

namespace VornPlatform {

// One call on a method channel: the method name and its arguments (absent, or any value the
// standard codec carries; a Dart null arrives as absent).
class MethodCall {
  public:
    MethodCall(std::string method_name, std::unique_ptr<EncodableValue> arguments)
        : method_name_(std::move(method_name)), arguments_(std::move(arguments)) {}

    const std::string& method_name() const { return method_name_; }
    // nullptr when the call has no arguments.
    const EncodableValue* arguments() const { return arguments_.get(); }

  private:
    std::string method_name_;
    std::unique_ptr<EncodableValue> arguments_;
};

}  // namespace VornPlatform
