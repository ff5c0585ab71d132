/*
 * Log lines from the SDK's sink go to a file, and failure lines also go into a bounded list that
 * the lookups read newest first, all under one mutex.
 */
#include "SdkLog.h"

#include "log/SystemLog.h"

namespace VornDemo {

namespace {

// Failure lines kept; older ones are forgotten.
constexpr size_t kKeptFailures = 200;

bool isFailure(std::string_view line) {
    // Case counts: "NSError" matches, "error" alone does not.
    return line.find("Error") != std::string_view::npos || line.find("Exception") != std::string_view::npos;
}

}  // namespace

SdkLog::SdkLog(const std::string& path, const std::string& header) : file_(path, std::ios::app) {
    file_ << header << std::endl;
    VornPlatform::SystemLog::setSink([this](std::string_view line) { take(line); });
}

SdkLog::~SdkLog() {
    // The sink's lambda holds this object, so it is taken out before the file and the list are
    // destroyed.
    VornPlatform::SystemLog::setSink(nullptr);
}

std::string SdkLog::lastFailure() const {
    std::lock_guard lock(mutex_);
    return failures_.empty() ? std::string() : failures_.back();
}

std::string SdkLog::lastFailureAbout(std::string_view word) const {
    std::lock_guard lock(mutex_);
    for (auto it = failures_.rbegin(); it != failures_.rend(); ++it)
        if (it->find(word) != std::string::npos) return *it;
    return std::string();
}

void SdkLog::take(std::string_view line) {
    std::lock_guard lock(mutex_);
    file_ << line << '\n';
    file_.flush();
    if (isFailure(line)) {
        // The front is the oldest line: the 201st failure pushes out the first, and back() stays
        // the newest.
        if (failures_.size() == kKeptFailures) failures_.erase(failures_.begin());
        failures_.emplace_back(line);
    }
}

}  // namespace VornDemo
