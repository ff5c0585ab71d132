/*
 * Serves module text files by turning a module's name into a path and handing that path to the
 * platform file functions. moduleFilePath is the shared first step of the named-file operations
 * and throws on a refused name or an absent directory, so its callers invoke it inside a guard or
 * try block. The mutex covers only the cached directory and is released before file work starts.
 */
#include "core/vitals/fileManager/FileManager.h"

#include <stdexcept>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/ThreadAnnotations.h"
#include "core/utils/TimeUtils.h"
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
    // A failed lookup leaves appDir_ empty, so the next call asks the platform again. With "/docs"
    // cached, "a/b.json" gives "/docs/flutter-a/b.json".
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
    std::string text;
    if (auto failure = readFileChecked(fileName, text)) kLog.logged("error in readFileAsString : ", failure);
    return text;
}

std::exception_ptr FileManager::readFileChecked(const std::string& fileName, std::string& text) noexcept {
    // Cleared first so that text the caller passed in does not survive a failed read.
    text.clear();
    try {
        text = readWholeText(moduleFilePath(fileName));
        return nullptr;
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::no_such_file_or_directory) return nullptr;  // a first start
        return std::current_exception();
    } catch (...) {
        // Invalid UTF-8, a refused name and a missing Documents directory end here, so none of
        // them passes for an absent file.
        return std::current_exception();
    }
}

std::string FileManager::readFileAtPath(const std::string& filePath) noexcept {
    return guardLogging(kTag, "readFileAtPath : ", std::string(),
                        [&] { return readFileAtGivenPath(filePath); });
}

std::exception_ptr FileManager::writeFileAsString(const std::string& fileName,
                                                  const std::string& data) noexcept {
    try {
        writeAsString(moduleFilePath(fileName), data);
        return nullptr;
    } catch (...) {
        kLog.logged("writeFileAsString : ", std::current_exception());
        return std::current_exception();
    }
}

void FileManager::writeFileAsStringAsync(const std::string& fileName, const std::string& data) noexcept {
    guardLogging(kTag, "writeFileAsStringAsync : ", [&] {
        // The path is resolved on the calling thread and the callback captures nothing, so the
        // task does not depend on this object's lifetime.
        writeAsStringAsync(moduleFilePath(fileName), data,
                           [](std::exception_ptr e) { kLog.logged("writeFileAsStringAsync : ", e); });
    });
}

std::string FileManager::setFileAside(const std::string& fileName, const std::string& why) noexcept {
    // A missing file makes setAside throw, so that case is logged and gives "".
    return guardLogging(kTag, "setFileAside : ", std::string(),
                        [&] { return setAside(moduleFilePath(fileName), why, getCurrentTimeStampMs()); });
}

}  // namespace VornCore
