#include "core/providers/HostUserCentricsProvider.h"

#include <utility>

namespace VornCore {

HostUserCentricsProvider::HostUserCentricsProvider(LayerFunction firstLayerFunction,
                                                   LayerFunction secondLayerFunction,
                                                   HostViewFunction hostViewFunction)
    : firstLayerFunction_(std::move(firstLayerFunction)),
      secondLayerFunction_(std::move(secondLayerFunction)),
      hostViewFunction_(std::move(hostViewFunction)) {}

void HostUserCentricsProvider::showFirstLayer(OnUserResponse onUserResponse) {
    if (!firstLayerFunction_) return fallback_.showFirstLayer(std::move(onUserResponse));
    firstLayerFunction_(std::move(onUserResponse));
}

void HostUserCentricsProvider::showSecondLayer(OnUserResponse onUserResponse) {
    if (!secondLayerFunction_) return fallback_.showSecondLayer(std::move(onUserResponse));
    secondLayerFunction_(std::move(onUserResponse));
}

void HostUserCentricsProvider::showSecondLayerWithHostView(std::any hostView, OnUserResponse onUserResponse) {
    if (!hostViewFunction_)
        return fallback_.showSecondLayerWithHostView(std::move(hostView), std::move(onUserResponse));
    hostViewFunction_(std::move(hostView), std::move(onUserResponse));
}

}  // namespace VornCore
