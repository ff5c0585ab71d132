#pragma once

#include <any>
#include <functional>
#include <optional>

#include "VornExport.h"
#include "core/providers/ConsentResponseData.h"

namespace VornCore {

// Called at most once per show call with the user's answer (or nothing), possibly after the show
// call has returned and on another thread.
using OnUserResponse = std::function<void(std::optional<ConsentResponseData>)>;

// The host's consent display. Each show operation returns at once; the answer comes through
// `onUserResponse` at once, later, or never (when the consent platform is not ready).
class VORN_CORE_API UserCentricsProvider {
  public:
    virtual ~UserCentricsProvider() = default;

    virtual void showFirstLayer(OnUserResponse onUserResponse) = 0;
    virtual void showSecondLayer(OnUserResponse onUserResponse) = 0;
    // `hostView` is any host object or empty; a view controller hosts the second layer.
    virtual void showSecondLayerWithHostView(std::any hostView, OnUserResponse onUserResponse) = 0;
};

}  // namespace VornCore
