#include "core/vitals/fileManager/FileManager.h"

#include <stdexcept>

#include "core/utils/FailureText.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/vitals/fileManager/PlatformFileFunctions.h"

namespace VornCore {
namespace {

constexpr const char* kTag = "vorn.fileManager";

void logFailure(const std::string& prefix, std::exception_ptr e) noexcept {
    logMessage(LoggerConstants::ERROR, prefix + failureText(e), kTag);
}

template <class R, class F>
R guarded(const char* prefix, R neutral, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        logFailure(prefix, std::current_exception());
        return neutral;
    }
}

}  // namespace

std::string FileManager::moduleFilePath(const std::string& fileName) {
    requireNameInsideFolder(fileName, "the file name");
    std::lock_guard lock(mutex_);
    if (appDir_.empty()) {
        auto documents = documentsDirectory();
        if (!documents) throw std::runtime_error("the platform names no Documents directory");
        appDir_ = *documents;
    }
    return appDir_ + "/" + getModifiedFileName(fileName);
}

std::string FileManager::getAppPath() noexcept {
    return guarded("getAppPath : ", std::string(), [] { return getAppDir(); });
}

int64_t FileManager::getLastModified(const std::string& fileName) noexcept {
    return guarded("getLastModified : ", int64_t{0}, [&] { return lastModified(moduleFilePath(fileName)); });
}

std::string FileManager::readFileAsString(const std::string& fileName) noexcept {
    return guarded("error in readFileAsString : ", std::string(),
                   [&] { return readAsString(moduleFilePath(fileName)); });
}

std::string FileManager::readFileAtPath(const std::string& filePath) noexcept {
    return guarded("readFileAtPath : ", std::string(), [&] { return readFileAtGivenPath(filePath); });
}

void FileManager::writeFileAsString(const std::string& fileName, const std::string& data) noexcept {
    guarded("writeFileAsString : ", 0, [&] {
        writeAsString(moduleFilePath(fileName), data);
        return 0;
    });
}

void FileManager::writeFileAsStringAsync(const std::string& fileName, const std::string& data) noexcept {
    guarded("writeFileAsStringAsync : ", 0, [&] {
        writeAsStringAsync(moduleFilePath(fileName), data,
                           [](std::exception_ptr e) { logFailure("writeFileAsStringAsync : ", e); });
        return 0;
    });
}

}  // namespace VornCore
