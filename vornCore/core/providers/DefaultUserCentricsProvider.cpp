/*
 * Funnels the three show calls into one helper, which builds a fixed response and passes it to the
 * caller's callback.
 */
#include "core/providers/DefaultUserCentricsProvider.h"

namespace VornCore {

void DefaultUserCentricsProvider::answer(const OnUserResponse& onUserResponse) {
    // With an empty callback there is nobody to answer, so no response is built.
    if (onUserResponse) onUserResponse(ConsentResponseData({}, FALLBACK_CONTROLLER, NO_INTERACTION));
}

void DefaultUserCentricsProvider::showFirstLayer(OnUserResponse onUserResponse) {
    answer(onUserResponse);
}

void DefaultUserCentricsProvider::showSecondLayer(OnUserResponse onUserResponse) {
    answer(onUserResponse);
}

void DefaultUserCentricsProvider::showSecondLayerWithHostView(std::any, OnUserResponse onUserResponse) {
    answer(onUserResponse);
}

}  // namespace VornCore
