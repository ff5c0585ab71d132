/*
 * Keeps the pause state in one atomic, so the host may write it and read it on different threads.
 */
#include "client/BridgeAppStateUtils.h"

#include <atomic>

namespace VornCore {
namespace {
std::atomic<bool> gIsAppPaused{true};
}  // namespace

void BridgeAppStateUtils::onPause() noexcept {
    gIsAppPaused.store(true);
}
void BridgeAppStateUtils::onResume() noexcept {
    gIsAppPaused.store(false);
}
bool BridgeAppStateUtils::getIsAppPaused() noexcept {
    return gIsAppPaused.load();
}

}  // namespace VornCore
