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
// never log; FileManager logs for them. Only the core-only functions (VORN_CORE_HIDDEN) fail to
// their caller; the others answer with the neutral value or a failure's text.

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

// The whole regular file at `filePath` as UTF-8 text. Fails with std::system_error when it cannot
// be opened (std::errc::no_such_file_or_directory when nothing is there), is not a regular file
// (a directory: std::errc::is_a_directory) or cannot be read, and with std::runtime_error when its
// bytes are not valid UTF-8.
VORN_CORE_HIDDEN std::string readWholeText(const std::string& filePath);

// What a whole-file read for the host layers found: the text, or why there is none.
struct FileText {
    std::optional<std::string> text;
    std::string failure;   // when there is no text: the failure's text
    bool missing = false;  // when there is no text because nothing exists at the path
};
// readWholeText for the host layers.
VORN_CORE_API FileText readAsStringOrError(const std::string& filePath) noexcept;

// Replaces the file at `filePath` with exactly `data` (UTF-8), creating missing parent
// directories. The write is atomic and durable: the bytes go to a temporary file in the same
// directory and are flushed, the temporary is renamed over the path and the directory is synced,
// so a reader sees the old or the new content, never a mix, and a power loss cannot undo the
// rename. The temporary's name is short (at most 13 bytes, whatever the target's length) and the
// same for every write of one target name: a temporary that a killed write left is replaced by the
// next write of the target. Writes of one target take turns inside the process. Fails with
// std::system_error when the directory, the temporary file, the rename or the sync fails; after a
// failure no temporary is left.
VORN_CORE_HIDDEN void writeAsString(const std::string& filePath, const std::string& data);
// The temporary file that writeAsString(filePath, ...) writes before its rename: in the same
// directory, "." + eight hex digits of a hash of the file's name + ".tmp".
VORN_CORE_HIDDEN std::string temporaryPathFor(const std::string& filePath);
// writeAsString for the host layers: nullopt when the file was replaced, else the failure's text.
VORN_CORE_API std::optional<std::string> writeAsStringOrError(const std::string& filePath,
                                                              const std::string& data) noexcept;

// Flushes the entries of `directory` (a rename or removal inside it) to the disk. Fails with
// std::system_error when the directory cannot be opened or synced.
VORN_CORE_HIDDEN void syncDirectory(const std::string& directory);

// Removes the temporaries that interrupted whole-file writes left in `directory` (not the
// temporary of a write running in this process); the number removed. For a start-up.
VORN_CORE_API size_t removeStaleTemporaries(const std::string& directory) noexcept;

// Moves the regular file at `filePath` aside, to `filePath` + "." + `why` + "-" + the UTC time of
// `nowMs` as "yyyymmddThhmmss.mmmZ" (with "-2", "-3", ... when that name is taken), so that it is
// kept when a fresh file takes its place; returns the new path. Fails with std::system_error when
// nothing or no regular file is at the path, or the move fails.
VORN_CORE_HIDDEN std::string setAside(const std::string& filePath, const std::string& why, int64_t nowMs);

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
