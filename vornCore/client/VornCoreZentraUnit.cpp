#include "client/VornCoreZentraUnit.h"

#include "foundation/NoDestructor.h"

namespace VornCore {

std::shared_ptr<VornCoreZentraUnit> VornCoreZentraUnit::shared() noexcept {
    // Made once and never destroyed, so it stays valid during process exit too.
    static VornPlatform::NoDestructor<std::shared_ptr<VornCoreZentraUnit>> unit(new VornCoreZentraUnit());
    return *unit;
}

}  // namespace VornCore
