/*
 * Registers a sink with the system log that appends each entry under a mutex, which the readers
 * take too. The sink holds this object's address, so the destructor must unset it; it sets none
 * instead of an earlier sink, so captures cannot be nested.
 */
#include "LogCapture.h"

#include <algorithm>

#include "log/SystemLog.h"

namespace VornTest {

LogCapture::LogCapture() {
    VornPlatform::SystemLog::setSink([this](std::string_view entry) {
        std::lock_guard lock(mutex_);
        // Copies the text, as the view does not own it.
        lines_.emplace_back(entry);
    });
}

LogCapture::~LogCapture() {
    VornPlatform::SystemLog::setSink(nullptr);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

std::vector<std::string> LogCapture::matching(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) out.push_back(l);
    return out;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace VornTest
