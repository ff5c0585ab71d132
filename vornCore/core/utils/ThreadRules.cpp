#include "core/utils/ThreadRules.h"

#include <cstdlib>
#include <string>

#include "core/utils/logger/LogMessage.h"
#include "dispatch/Executors.h"
#include "dispatch/MainQueue.h"
#include "log/SystemLog.h"

namespace VornCore {

void threadRuleBroken(const char* rule, const char* function, const char* file, int line) noexcept {
    try {
        const std::string text = std::string("threading rule broken: ") + function + " " + rule + " (" +
                                 file + ":" + std::to_string(line) + ")";
        // Written whatever the log level: the process is about to stop.
        VornPlatform::SystemLog::write("[Vorn>vorn.threads] => " + text);
    } catch (...) {
        // The line could not be built or written; the process stops all the same.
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
