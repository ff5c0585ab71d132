#pragma once

#include <string>
#include <vector>

namespace VornPlatform {

// One Sign in with Apple request: the scopes asked for, in order, and the nonce (the caller puts
// the digest of its raw nonce here; the identity token then carries it).
class AuthorizationAppleIdRequest {
  public:
    enum class Scope { FullName, Email };

    std::vector<Scope> requestedScopes;
    std::string nonce;
};

}  // namespace VornPlatform
