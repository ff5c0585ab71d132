#include "core/utils/CoRoutineHelper.h"

#include "core/utils/FailureText.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "dispatch/Executors.h"

namespace VornCore {
namespace {
// Routes failures that escape any task body of any executor to the core's log.
const bool gHandlerInstalled = [] {
    VornPlatform::Executors::setFailureHandler([](std::exception_ptr e) {
        logMessage(LoggerConstants::ERROR, "Task failed: " + failureText(e), "vorn");
    });
    return true;
}();
}  // namespace

void CoRoutineHelper::runInCoRoutine(std::function<void()> block) {
    (void)gHandlerInstalled;
    VornPlatform::Executors::postBackground(std::move(block));
}

void CoRoutineHelper::runInCoRoutineIO(std::function<void()> block) {
    VornPlatform::Executors::postIO(std::move(block));
}

void CoRoutineHelper::runInCoRoutineMain(std::function<void()> block) {
    VornPlatform::Executors::postMain(std::move(block));
}

}  // namespace VornCore
