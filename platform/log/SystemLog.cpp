/*
 * Sends each log entry to the installed sink, or to standard error when there is none, with one
 * mutex covering both the choice and the output.
 */
#include "log/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/NoDestructor.h"
#include "sync/ThreadAnnotations.h"

namespace VornPlatform {
namespace {
// Never destroyed: a worker thread may still log while the process exits.
struct SinkState {
    Mutex mutex;
    SystemLog::Sink sink VORN_GUARDED_BY(mutex);
};
SinkState& state() {
    static NoDestructor<SinkState> s;
    return *s;
}
}  // namespace

void SystemLog::write(std::string_view entry) {
    SinkState& s = state();
    MutexLock lock(s.mutex);
    if (s.sink) {
        // Runs under the non-recursive mutex, so a sink must not call write or setSink.
        s.sink(entry);
        return;
    }
    std::string line(entry);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void SystemLog::setSink(Sink sink) {
    SinkState& s = state();
    MutexLock lock(s.mutex);
    s.sink = std::move(sink);
}

}  // namespace VornPlatform
