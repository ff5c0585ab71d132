#pragma once

#include "VornExport.h"

namespace VornCore {

// The common base of the sign-in subsystem's auth-provider objects, as ProviderRegistry keeps
// them: opaque to the registry, which stores and returns them and calls nothing on them. The host
// layer reads one back and casts it (std::dynamic_pointer_cast) to the auth-provider class it
// expects, so that an object of another class is simply not found.
class VORN_CORE_API IAuthProviderInstance {
  public:
    virtual ~IAuthProviderInstance() = default;
};

}  // namespace VornCore
