#pragma once

#include <memory>

#include "VornExport.h"
#include "ui/ViewController.h"

namespace VornCore {

// The cached view controller on which consent screens are presented. It is taken from the entry
// object's context: a context holding a std::shared_ptr<VornPlatform::ViewController> is a view
// controller, anything else (or none) is not. Any thread.
class VORN_CORE_API IosContextProvider {
  public:
    // The cached controller; when there is none, the entry object's context is read again and
    // kept if it is a view controller. nullptr when there is none (not remembered).
    static std::shared_ptr<VornPlatform::ViewController> getContext() noexcept;
    // Clears the cache, so that the next getContext() reads the entry object again.
    static void setContext() noexcept;
};

}  // namespace VornCore
