#pragma once

#include "PlovaExport.h"

namespace PlovaCode {

// Registers Facebook login with the core.
class PLOVA_CODE_API FacebookProviderBridge {
  public:
    FacebookProviderBridge() = delete;

    // Hands the core three function values: login (with the permissions text, presented on the
    // root view controller of the first window of the first connected scene; without one the
    // login fails at once), logout, and the logged-in state. Never fails.
    static void registerFacebookProvider() noexcept;
};

}  // namespace PlovaCode
