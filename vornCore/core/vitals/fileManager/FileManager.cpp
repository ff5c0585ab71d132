#include "core/vitals/fileManager/FileManager.h"

#include <stdexcept>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/fileManager/PlatformFileFunctions.h"

namespace VornCore {
namespace {

// The file store's failures are only logged: its callers answer with the neutral value.
constexpr const char* kTag = "vorn.fileManager";
constexpr ModuleLogger kLog{kTag};

}  // namespace

std::string FileManager::moduleFilePath(const std::string& fileName) {
    requireNameInsideFolder(fileName, "the file name");
    MutexLock lock(mutex_);
    if (appDir_.empty()) {
        auto documents = documentsDirectory();
        if (!documents) throw std::runtime_error("the platform names no Documents directory");
        appDir_ = *documents;
    }
    return appDir_ + "/" + getModifiedFileName(fileName);
}

std::string FileManager::getAppPath() noexcept {
    return guardLogging(kTag, "getAppPath : ", std::string(), [] { return getAppDir(); });
}

int64_t FileManager::getLastModified(const std::string& fileName) noexcept {
    return guardLogging(kTag, "getLastModified : ", int64_t{0},
                        [&] { return lastModified(moduleFilePath(fileName)); });
}

std::string FileManager::readFileAsString(const std::string& fileName) noexcept {
    return guardLogging(kTag, "error in readFileAsString : ", std::string(),
                        [&] { return readAsString(moduleFilePath(fileName)); });
}

std::string FileManager::readFileAtPath(const std::string& filePath) noexcept {
    return guardLogging(kTag, "readFileAtPath : ", std::string(),
                        [&] { return readFileAtGivenPath(filePath); });
}

void FileManager::writeFileAsString(const std::string& fileName, const std::string& data) noexcept {
    guardLogging(kTag, "writeFileAsString : ", [&] { writeAsString(moduleFilePath(fileName), data); });
}

void FileManager::writeFileAsStringAsync(const std::string& fileName, const std::string& data) noexcept {
    guardLogging(kTag, "writeFileAsStringAsync : ", [&] {
        writeAsStringAsync(moduleFilePath(fileName), data,
                           [](std::exception_ptr e) { kLog.logged("writeFileAsStringAsync : ", e); });
    });
}

}  // namespace VornCore
