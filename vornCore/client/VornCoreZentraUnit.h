#pragma once

#include <memory>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The core's unit object: what a core callback typed to return nothing hands back across the
// library boundary. There is one; the caller may drop it.
class VORN_CORE_API VornCoreZentraUnit {
  public:
    static std::shared_ptr<VornCoreZentraUnit> shared() noexcept;
    // "Unit".
    std::string toString() const noexcept { return "Unit"; }

    VornCoreZentraUnit(const VornCoreZentraUnit&) = delete;
    VornCoreZentraUnit& operator=(const VornCoreZentraUnit&) = delete;

  private:
    VornCoreZentraUnit() = default;
};

}  // namespace VornCore
