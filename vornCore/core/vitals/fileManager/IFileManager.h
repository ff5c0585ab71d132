#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "core/vitals/IDisposable.h"

namespace VornCore {

// The module text files of the app's Documents directory, named "flutter-" + the module's name,
// read and written whole as UTF-8; plus reading any path (paths holding "assets" from the Flutter
// assets) and a module file's modification time. A missing file is no failure; a file that is
// there but cannot be read or decoded, and a write that did not land, are.
class IFileManager : public IDisposable {
  public:
    static constexpr const char* kQualifiedTypeName = "vornCore.core.vitals.fileManager.IFileManager";
    static constexpr const char* kSimpleTypeName = "IFileManager";

    virtual std::string getAppPath() = 0;
    // Milliseconds since 1970; 0 when there is no such file.
    virtual int64_t getLastModified(const std::string& fileName) = 0;
    // The text; "" when the file is missing, unreadable or not UTF-8.
    virtual std::string readFileAsString(const std::string& fileName) = 0;
    // The text into `text` ("" when the file is missing). Returns the failure when something is at
    // the path that cannot be read or is not UTF-8 (`text` is then ""), else null, so that a
    // caller tells a damaged file from a first start.
    virtual std::exception_ptr readFileChecked(const std::string& fileName, std::string& text) = 0;
    virtual std::string readFileAtPath(const std::string& filePath) = 0;
    // Replaces the file whole; returns the failure when it was not written, else null.
    virtual std::exception_ptr writeFileAsString(const std::string& fileName, const std::string& data) = 0;
    virtual void writeFileAsStringAsync(const std::string& fileName, const std::string& data) = 0;
    // Moves the module file aside under a name that says `why` and when (a plain word such as
    // "unreadable"), so that it is kept when a fresh file takes its place. Returns the path it
    // now has, "" when nothing was moved.
    virtual std::string setFileAside(const std::string& fileName, const std::string& why) = 0;
};

}  // namespace VornCore
