#include "core/utils/CoRoutineHelper.h"

#include "core/utils/BoundaryGuard.h"
#include "core/utils/FailureText.h"
#include "core/utils/logger/ModuleLogger.h"
#include "dispatch/Executors.h"

namespace VornCore {
namespace {
constexpr ModuleLogger kLog{"vorn"};

// Routes the failures that escape any task body of any executor to the core's log; installed
// once, when this unit is loaded.
const bool gHandlerInstalled = [] {
    VornPlatform::Executors::setFailureHandler(
        [](std::exception_ptr e) { kLog.error("Task failed: " + failureText(e)); });
    return true;
}();

template <class Post>
void launch(std::string_view operation, Post post, std::function<void()>& block) noexcept {
    (void)gHandlerInstalled;
    guardBoundary(kLog.tag(), operation, [&] { post(std::move(block)); });
}
}  // namespace

void CoRoutineHelper::runInCoRoutine(std::function<void()> block) noexcept {
    launch("runInCoRoutine", VornPlatform::Executors::postBackground, block);
}

void CoRoutineHelper::runInCoRoutineIO(std::function<void()> block) noexcept {
    launch("runInCoRoutineIO", VornPlatform::Executors::postIO, block);
}

void CoRoutineHelper::runInCoRoutineMain(std::function<void()> block) noexcept {
    launch("runInCoRoutineMain", VornPlatform::Executors::postMain, block);
}

}  // namespace VornCore
