#pragma once

#include "VornExport.h"

namespace VornCore {

// Finishes the entry object's construction: constructs the core services and binds each into the
// DependencyProvider under its interface type, in a fixed order.
class VORN_CORE_API SessionContextBinder {
  public:
    static void initCrossDependency();
};

}  // namespace VornCore
