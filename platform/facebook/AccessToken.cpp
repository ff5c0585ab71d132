/*
 * Holds a token's fields and one process-wide current token behind a mutex. Readers get their own
 * shared reference, so replacing the current token leaves theirs alive.
 */
#include "facebook/AccessToken.h"

#include <mutex>

#include "clock/Clock.h"
#include "foundation/NoDestructor.h"

namespace VornPlatform {
namespace {
std::mutex gMutex;
NoDestructor<std::shared_ptr<AccessToken>> gCurrent;  // guarded by gMutex
}  // namespace

AccessToken::AccessToken(std::string tokenString, std::string userId, std::set<std::string> permissions,
                         int64_t expirationMs)
    : tokenString_(std::move(tokenString)),
      userId_(std::move(userId)),
      permissions_(std::move(permissions)),
      expirationMs_(expirationMs) {}

bool AccessToken::isExpired() const {
    return Clock::nowMs() >= expirationMs_;
}

std::shared_ptr<AccessToken> AccessToken::current() {
    std::lock_guard lock(gMutex);
    return *gCurrent;
}

void AccessToken::setCurrent(std::shared_ptr<AccessToken> token) {
    std::lock_guard lock(gMutex);
    // After the swap the parameter holds the previous token, whose reference is dropped once the
    // lock is released.
    gCurrent->swap(token);
}

}  // namespace VornPlatform
