#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink for the runtime module's results: the load and save outcomes and the runtime
// map. The core calls them on the main queue. An implementation must return normally.
class VORN_CORE_API IRuntimeCallbacks {
  public:
    IRuntimeCallbacks() = default;
    virtual ~IRuntimeCallbacks() = default;

    virtual void postRuntimeLoad(const VornNativeResponse& vornNativeResponse) = 0;
    virtual void postRuntimeSave(const VornNativeResponse& vornNativeResponse) = 0;
    virtual void updateRuntimeMap(const VornNativeResponse& vornNativeResponse) = 0;
};

}  // namespace VornCore
