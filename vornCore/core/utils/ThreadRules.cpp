#include "core/utils/ThreadRules.h"

#include <cstdlib>
#include <string>

#include "core/utils/logger/LogMessage.h"
#include "dispatch/Executors.h"
#include "dispatch/MainQueue.h"
#include "log/SystemLog.h"

namespace VornCore {

void threadRuleBroken(const char* rule, std::source_location where) noexcept {
    try {
        const std::string line = std::string("threading rule broken: ") + where.function_name() + " " + rule +
                                 " (" + where.file_name() + ":" + std::to_string(where.line()) + ")";
        // Written whatever the log level: the process is about to stop.
        VornPlatform::SystemLog::write("[Vorn>vorn.threads] => " + line);
    } catch (...) {
    }
    std::abort();
}

bool onMainThread() noexcept {
    return VornPlatform::MainQueue::shared().isMainThread();
}

bool onExecutor(const VornPlatform::SerialExecutor& executor) noexcept {
    return executor.isCurrent();
}

}  // namespace VornCore
