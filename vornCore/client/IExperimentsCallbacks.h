#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The host's sink for the experiments module's results. Each operation carries one response
// whose `s` is true; what happened is told inside `d`. The core calls them on the main queue.
// An implementation must return normally.
class VORN_CORE_API IExperimentsCallbacks {
  public:
    IExperimentsCallbacks() = default;
    virtual ~IExperimentsCallbacks() = default;

    virtual void postExperimentsFetch(const VornNativeResponse& vornNativeResponse) = 0;
    virtual void postExperimentsLoad(const VornNativeResponse& vornNativeResponse) = 0;
    virtual void updateExperimentsParams(const VornNativeResponse& vornNativeResponse) = 0;
    virtual void updateUserExperimentsMap(const VornNativeResponse& vornNativeResponse) = 0;
};

}  // namespace VornCore
