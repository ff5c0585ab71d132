#pragma once

namespace VornPlatform {

// What a completed authorization hands over; the kind tells which sign-in it came from.
class AuthorizationCredential {
  public:
    virtual ~AuthorizationCredential() = default;
};

}  // namespace VornPlatform
