#include "core/vitals/track/TrackingDbDispatcher.h"

#include "foundation/NoDestructor.h"

namespace VornCore {

VornPlatform::SerialExecutor& TrackingDbDispatcher::trackingDbDispatcher() {
    // Never destroyed, so that blocks still queued while the process exits meet a live executor.
    static VornPlatform::NoDestructor<VornPlatform::SerialExecutor> executor(
        VornPlatform::SerialExecutor::Pool::OwnThread);
    return *executor;
}

}  // namespace VornCore
