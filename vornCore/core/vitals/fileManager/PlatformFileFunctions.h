#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VornExport.h"

namespace VornCore {

// The platform file functions beneath the file store: the Documents directory, whole-file UTF-8
// reads and writes, reads from the Flutter assets of the app bundle and modification times. They
// never log; FileManager logs for them. Only writeAsString fails to its caller (a core-only
// function); the others answer with the neutral value.

// The app's Documents directory, or the text "null" when the platform names none.
VORN_CORE_API std::string getAppDir() noexcept;
// The same as an optional: nullopt when the platform names no Documents directory.
VORN_CORE_API std::optional<std::string> documentsDirectory() noexcept;

// "flutter-" + filename: the name of a module file in the Documents directory.
VORN_CORE_API std::string getModifiedFileName(const std::string& filename) noexcept;

// A name that stays inside the folder it is joined to: relative (no leading "/") and without a
// ".." component. Fails with std::invalid_argument naming `what` and the name otherwise.
VORN_CORE_HIDDEN void requireNameInsideFolder(const std::string& name, std::string_view what);

// The file's text; "" when nothing exists at the path, it cannot be opened, or its bytes are not
// valid UTF-8.
VORN_CORE_API std::string readAsString(const std::string& filePath) noexcept;

// Replaces the file at `filePath` with exactly `data` (UTF-8), creating missing parent
// directories. The write is atomic: the bytes go to a unique temporary file in the same directory,
// which is then renamed over the path, so a reader sees the old or the new content, never a mix.
// Fails with std::system_error when the directory, the temporary file or the rename fails.
VORN_CORE_HIDDEN void writeAsString(const std::string& filePath, const std::string& data);
// writeAsString for the host layers: nullopt when the file was replaced, else the failure's text.
VORN_CORE_API std::optional<std::string> writeAsStringOrError(const std::string& filePath,
                                                              const std::string& data) noexcept;

// writeAsString as a fire-and-forget task on the background pool. A failure goes to `onFailure`
// on the task's thread (without one, to the executors' failure handler, which logs it).
VORN_CORE_API void writeAsStringAsync(const std::string& filePath, const std::string& data,
                                      std::function<void(std::exception_ptr)> onFailure = nullptr) noexcept;

// A path holding "assets" (case-sensitive) is read from the bundle's Flutter assets,
// <bundle>/Frameworks/App.framework/flutter_assets/<filePath>; any other path as it is.
VORN_CORE_API std::string readFileAtGivenPath(const std::string& filePath) noexcept;

// The modification time in whole milliseconds since 1970; 0 when the path has no attributes.
VORN_CORE_API int64_t lastModified(const std::string& filePath) noexcept;

// The UTF-8 bytes of a text, unchanged.
VORN_CORE_API std::vector<uint8_t> nsData(std::string_view text) noexcept;
// The text of UTF-8 bytes; nullopt when they are not valid UTF-8.
VORN_CORE_API std::optional<std::string> string(const std::vector<uint8_t>& bytes) noexcept;

}  // namespace VornCore
