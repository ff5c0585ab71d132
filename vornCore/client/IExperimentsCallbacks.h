#pragma once

#include "VornExport.h"
#include "client/VornNativeResponse.h"

namespace VornCore {

// The game's sink of the experiments module. The manager posts each delivery to the main
// queue: postExperimentsFetch after an assignment fetch was handled, postExperimentsLoad when the
// user state was loaded or reconciled, updateExperimentsParams with new parameter tables, and
// updateUserExperimentsMap after every kept save, a load and a retry.
class VORN_CORE_API IExperimentsCallbacks {
  public:
    virtual ~IExperimentsCallbacks() = default;

    virtual void postExperimentsFetch(const VornNativeResponse& r) = 0;
    virtual void postExperimentsLoad(const VornNativeResponse& r) = 0;
    virtual void updateExperimentsParams(const VornNativeResponse& r) = 0;
    virtual void updateUserExperimentsMap(const VornNativeResponse& r) = 0;
};

}  // namespace VornCore
