/*
 * Keeps one view controller in a process-wide slot: getContext fills it from the entry object when
 * it is empty, and setContext empties it.
 */
#include "core/utils/IosContextProvider.h"

#include <any>

#include "client/Vorn.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/SharedSlot.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {
using Controller = std::shared_ptr<VornPlatform::ViewController>;
constinit VornPlatform::NoDestructor<SharedSlot<VornPlatform::ViewController>> gCached;
}  // namespace

Controller IosContextProvider::getContext() noexcept {
    return guardBoundary("vorn", "IosContextProvider.getContext", Controller(), [] {
        if (auto cached = gCached->load()) return cached;
        Controller found;
        if (auto vorn = Vorn::instance()) {
            const std::any context = vorn->getContext();
            // The pointer form of any_cast gives null for another type instead of throwing, so
            // found stays null and the slot remains empty for the next call.
            if (const auto* controller = std::any_cast<Controller>(&context)) found = *controller;
        }
        gCached->store(found);
        return found;
    });
}

void IosContextProvider::setContext() noexcept {
    gCached->store(nullptr);
}

}  // namespace VornCore
