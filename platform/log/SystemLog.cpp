#include "log/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace VornPlatform {
namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
SystemLog::Sink& sinkSlot() {
    static SystemLog::Sink s;
    return s;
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
