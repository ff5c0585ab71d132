#include "client/VornCoreZentraUnit.h"

namespace VornCore {

std::shared_ptr<VornCoreZentraUnit> VornCoreZentraUnit::shared() noexcept {
    // Made once and never destroyed, so it stays valid during process exit too.
    static const auto* unit = new std::shared_ptr<VornCoreZentraUnit>(new VornCoreZentraUnit());
    return *unit;
}

}  // namespace VornCore
