#pragma once

#include "VornExport.h"

namespace VornCore {

// A service kept in the DependencyProvider.
class VORN_CORE_API IDisposable {
  public:
    virtual ~IDisposable() = default;
    virtual void dispose() = 0;
};

}  // namespace VornCore
