#pragma once

// The SDK's threading rules as checks that fail loudly where they are broken. Tracking, experiment
// and runtime state lives on the main thread; all tracking-database work runs on one serial
// executor. A member that must run on one of them starts with the matching assertion:
//
//   void Track::save(bool force) {
//       VORN_ASSERT_MAIN_THREAD();
//       ...
//   }
//   executor.post([this] { VORN_ASSERT_ON(executor_); ... });
//
// With VORN_THREAD_CHECKS defined (the default of the CMake option of the same name) a broken rule
// is caught where it happens. In ThreadRuleMode::Abort (every build but a shipped one, so tests and
// CI) it writes one error line naming the rule and the place, then aborts the process. In
// ThreadRuleMode::Report (the default where VORN_THREAD_CHECKS_REPORT is defined: CMake defines it
// for Release and MinSizeRel builds) it writes that line and hands one report to the host's
// exception sink, once per call site, and the caller goes on. Without VORN_THREAD_CHECKS the
// checks compile to nothing.

namespace VornPlatform {
class SerialExecutor;
}

namespace VornCore {

enum class ThreadRuleMode { Abort, Report };

// The mode in force (process-wide); tests set it to exercise either path.
ThreadRuleMode threadRuleMode() noexcept;
void setThreadRuleMode(ThreadRuleMode mode) noexcept;

// Writes the error line, then aborts or (Report) reports once per call site and returns; called
// only by the assertions below. `function`, `file` and `line` name the place: the macros pass
// __PRETTY_FUNCTION__, __FILE__ and __LINE__, which every compiler the libraries build with has
// (clang 14 lacks the standard's source location).
void threadRuleBroken(const char* rule, const char* function, const char* file, int line) noexcept;

bool onMainThread() noexcept;
bool onExecutor(const VornPlatform::SerialExecutor& executor) noexcept;

}  // namespace VornCore

#if defined(VORN_THREAD_CHECKS)
#define VORN_ASSERT_MAIN_THREAD()                                                                      \
    do {                                                                                               \
        if (!::VornCore::onMainThread())                                                               \
            ::VornCore::threadRuleBroken("must run on the main thread", __PRETTY_FUNCTION__, __FILE__, \
                                         __LINE__);                                                    \
    } while (false)
#define VORN_ASSERT_ON(executor)                                                                             \
    do {                                                                                                     \
        if (!::VornCore::onExecutor(executor))                                                               \
            ::VornCore::threadRuleBroken("must run on " #executor, __PRETTY_FUNCTION__, __FILE__, __LINE__); \
    } while (false)
#else
#define VORN_ASSERT_MAIN_THREAD() \
    do {                          \
    } while (false)
#define VORN_ASSERT_ON(executor) \
    do {                         \
        (void)sizeof(executor);  \
    } while (false)
#endif
