#include "log/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace VornPlatform {
namespace {
// Never destroyed: a worker thread may still log while the process exits.
struct SinkState {
    std::mutex mutex;
    SystemLog::Sink sink;  // guarded by mutex
};
SinkState& state() {
    static auto* s = new SinkState();
    return *s;
}
std::mutex& sinkMutex() {
    return state().mutex;
}
SystemLog::Sink& sinkSlot() {
    return state().sink;
}
}  // namespace

void SystemLog::write(std::string_view entry) {
    std::lock_guard lock(sinkMutex());
    if (sinkSlot()) {
        sinkSlot()(entry);
        return;
    }
    std::string line(entry);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void SystemLog::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

}  // namespace VornPlatform
