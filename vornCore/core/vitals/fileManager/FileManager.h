#pragma once

#include <cstdint>
#include <string>

#include "core/utils/ThreadAnnotations.h"
#include "core/vitals/fileManager/IFileManager.h"

namespace VornCore {

// The file store of the modules: their text files live in the app's Documents directory as
// "flutter-" + the module's name (a name with "/" places the file in a subdirectory), read and
// written whole as UTF-8. No operation throws: each failure is logged at error level under
// "vorn.fileManager" and turned into "", 0 or nothing, and the writes and the checked read also
// return it. Without a Documents directory every module-file operation fails that way (nothing is
// written anywhere else). Any thread.
class FileManager : public IFileManager {
  public:
    FileManager() = default;

    std::string getAppPath() noexcept override;
    int64_t getLastModified(const std::string& fileName) noexcept override;
    std::string readFileAsString(const std::string& fileName) noexcept override;
    // Leaves the logging to the caller, who names the file's part in its own line.
    std::exception_ptr readFileChecked(const std::string& fileName, std::string& text) noexcept override;
    std::string readFileAtPath(const std::string& filePath) noexcept override;
    // Written (atomically and durably) before it returns.
    std::exception_ptr writeFileAsString(const std::string& fileName,
                                         const std::string& data) noexcept override;
    // Returns once the write task is started; a failure of the write is logged by the task.
    void writeFileAsStringAsync(const std::string& fileName, const std::string& data) noexcept override;
    // The new name is the file's + "." + why + "-" + the UTC time "yyyymmddThhmmss.mmmZ".
    std::string setFileAside(const std::string& fileName, const std::string& why) noexcept override;
    void dispose() noexcept override {}

  private:
    // appDir + "/flutter-" + fileName; fails when the platform names no Documents directory.
    std::string moduleFilePath(const std::string& fileName);

    Mutex mutex_;
    std::string appDir_ VORN_GUARDED_BY(mutex_);  // filled on first need, then kept
};

}  // namespace VornCore
