#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>

#include "core/providers/UserCentricsProvider.h"
#include "core/vitals/requestHandler/DataMap.h"

namespace VornCore {

// The function values through which the host provider layer supplies its implementations
// (PlovaCodeBridge wraps them into provider objects). The core keeps its own copy of each for as
// long as the provider built from it stays registered. An empty function value is allowed: the
// operation it would serve keeps the fallback behaviour.

// (message, ts, Base64 key, Base64 IV) -> cipher text, or an error text beginning "Error".
using EncryptFunction =
    std::function<std::string(const std::string&, int32_t, const std::string&, const std::string&)>;
// (cipher text, ts, Base64 key, Base64 IV) -> plain text, or an error text beginning "Error".
using DecryptFunction =
    std::function<std::string(const std::string&, int32_t, const std::string&, const std::string&)>;
// map -> JSON text, or an error text beginning "Error".
using JsonFunction = std::function<std::string(const DataMap&)>;
// (signature text, ts, signing key) -> signature, or an error text beginning "Error".
using FormatFunction = std::function<std::string(const std::string&, int32_t, const std::string&)>;

// Shows a consent layer; answers through the callback at most once.
using LayerFunction = std::function<void(OnUserResponse)>;
// Shows the second consent layer inside `hostView` when it is a view controller.
using HostViewFunction = std::function<void(std::any hostView, OnUserResponse)>;

// Starts a sign-in with the permissions text; the result goes to the auth provider.
using LoginFunction = std::function<void(const std::string& permissions)>;
using LogoutFunction = std::function<void()>;
using IsLoggedInFunction = std::function<bool()>;

}  // namespace VornCore
