/*
 * Looks the host callbacks up on each call and turns a null result into an exception.
 */
#include "client/HostAccess.h"

#include <stdexcept>

#include "client/Vorn.h"

namespace VornCore {

std::shared_ptr<IVornBridgeSpecific> requireHost() {
    auto host = Vorn::requireInstance()->bridgeSpecific();
    if (!host) throw std::logic_error("the entry object has no host callbacks");
    return host;
}

}  // namespace VornCore
