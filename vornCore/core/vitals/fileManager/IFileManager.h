#pragma once

#include <cstdint>
#include <string>

#include "core/vitals/IDisposable.h"

namespace VornCore {

// The module text files of the app's Documents directory, named "flutter-" + the module's name,
// read and written whole as UTF-8; plus reading any path (paths holding "assets" from the Flutter
// assets) and a module file's modification time.
class IFileManager : public IDisposable {
  public:
    static constexpr const char* kQualifiedTypeName = "vornCore.core.vitals.fileManager.IFileManager";
    static constexpr const char* kSimpleTypeName = "IFileManager";

    virtual std::string getAppPath() = 0;
    // Milliseconds since 1970; 0 when there is no such file.
    virtual int64_t getLastModified(const std::string& fileName) = 0;
    virtual std::string readFileAsString(const std::string& fileName) = 0;
    virtual std::string readFileAtPath(const std::string& filePath) = 0;
    virtual void writeFileAsString(const std::string& fileName, const std::string& data) = 0;
    virtual void writeFileAsStringAsync(const std::string& fileName, const std::string& data) = 0;
};

}  // namespace VornCore
