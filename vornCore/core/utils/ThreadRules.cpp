#include "core/utils/ThreadRules.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/utils/ThreadAnnotations.h"
#include "core/utils/logger/ModuleLogger.h"
#include "dispatch/Executors.h"
#include "dispatch/MainQueue.h"
#include "log/SystemLog.h"

namespace VornCore {
namespace {

#if defined(VORN_THREAD_CHECKS_REPORT)
constexpr ThreadRuleMode kDefaultMode = ThreadRuleMode::Report;
#else
constexpr ThreadRuleMode kDefaultMode = ThreadRuleMode::Abort;
#endif

std::atomic<ThreadRuleMode> gMode{kDefaultMode};

// The call sites that broke their rule so far (Report mode tells of each site once).
struct BrokenSites {
    Mutex mutex;
    std::set<std::pair<std::string, int>> sites VORN_GUARDED_BY(mutex);
};

// Whether the call site `file`:`line` broke its rule before.
bool seenBefore(const char* file, int line) {
    static auto* broken = new BrokenSites();  // lives to the process's end
    MutexLock lock(broken->mutex);
    return !broken->sites.emplace(file, line).second;
}

// Set while this thread reports, so that a rule broken by the host's sink itself is not reported
// again from inside the report.
thread_local bool tReporting = false;

}  // namespace

ThreadRuleMode threadRuleMode() noexcept {
    return gMode.load(std::memory_order_relaxed);
}

void setThreadRuleMode(ThreadRuleMode mode) noexcept {
    gMode.store(mode, std::memory_order_relaxed);
}

void threadRuleBroken(const char* rule, const char* function, const char* file, int line) noexcept {
    const bool abort = threadRuleMode() == ThreadRuleMode::Abort;
    try {
        if (!abort && (tReporting || seenBefore(file, line))) return;
        const std::string text = std::string("threading rule broken: ") + function + " " + rule + " (" +
                                 file + ":" + std::to_string(line) + ")";
        // Written whatever the log level: the process is about to stop, or a shipped app has a fault
        // its developers must see.
        VornPlatform::SystemLog::write("[Vorn>vorn.threads] => " + text);
        if (!abort) {
            tReporting = true;
            reportToHost(std::make_exception_ptr(std::logic_error(text)));
            tReporting = false;
        }
    } catch (...) {
        // The line could not be built or written; in abort mode the process stops all the same.
        tReporting = false;
    }
    if (abort) std::abort();
}

bool onMainThread() noexcept {
    return VornPlatform::MainQueue::shared().isMainThread();
}

bool onExecutor(const VornPlatform::SerialExecutor& executor) noexcept {
    return executor.isCurrent();
}

}  // namespace VornCore
