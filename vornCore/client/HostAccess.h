#pragma once

#include <memory>

#include "client/IVornBridgeSpecific.h"

namespace VornCore {

// The host callbacks of the entry object, for core code that cannot go on without them: throws
// std::logic_error without an entry object (Vorn::requireInstance) or without host callbacks. The
// caller's catch site logs and reports that failure as any other. Core-internal: not exported.
std::shared_ptr<IVornBridgeSpecific> requireHost();

}  // namespace VornCore
