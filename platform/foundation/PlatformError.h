#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace VornPlatform {

// The platform's error object: an error domain, a code and a localized description. It can be
// thrown and caught like any failure, so that one handed around inside a std::exception_ptr is
// still recognised as a platform error.
class PlatformError : public std::exception {
  public:
    PlatformError(std::string domain, int64_t code, std::string localizedDescription)
        : domain_(std::move(domain)), code_(code), localizedDescription_(std::move(localizedDescription)) {}

    const std::string& domain() const noexcept { return domain_; }
    int64_t code() const noexcept { return code_; }
    const std::string& localizedDescription() const noexcept { return localizedDescription_; }
    const char* what() const noexcept override { return localizedDescription_.c_str(); }

  private:
    std::string domain_;
    int64_t code_;
    std::string localizedDescription_;
};

}  // namespace VornPlatform
