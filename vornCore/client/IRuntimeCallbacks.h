#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink of the runtime module; each delivery runs on the main queue.
class VORN_CORE_API IRuntimeCallbacks {
  public:
    virtual ~IRuntimeCallbacks() = default;

    virtual void postRuntimeLoad(const VornNativeResponse& r) = 0;
    virtual void postRuntimeSave(const VornNativeResponse& r) = 0;
    virtual void updateRuntimeMap(const VornNativeResponse& r) = 0;
};

}  // namespace VornCore
