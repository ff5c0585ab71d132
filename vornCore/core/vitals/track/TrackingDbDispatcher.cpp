#include "core/vitals/track/TrackingDbDispatcher.h"

namespace VornCore {

VornPlatform::SerialExecutor& TrackingDbDispatcher::trackingDbDispatcher() {
    // Never destroyed, so that blocks still queued while the process exits meet a live executor.
    static auto* executor = new VornPlatform::SerialExecutor(VornPlatform::SerialExecutor::Pool::Background);
    return *executor;
}

}  // namespace VornCore
