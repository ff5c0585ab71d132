#pragma once

#include <string>

namespace VornCore {

// The file-system side of a tracking database file that cannot be used: the marker that a running
// process leaves when SQLite finds the file damaged, and the move that puts such a file (with its
// -wal, -shm and -journal companions) aside so that a fresh database can take its place. Nothing
// here deletes a database file: a damaged one is kept beside the new one, under a name that says
// why and when it was put aside.
class DamagedDatabaseFile {
  public:
    // Why a file was put aside; the word goes into the file's new name.
    static constexpr const char* kCorrupt = "corrupt";        // SQLite found it damaged
    static constexpr const char* kForeign = "foreign";        // it holds a schema this SDK did not make
    static constexpr const char* kUnreadable = "unreadable";  // it cannot be opened (say, a folder)

    // "<path>-damaged": left by a process that found the file damaged, so that the next open puts
    // the file aside even when that process ends first.
    static std::string markerPath(const std::string& path);
    static bool isMarked(const std::string& path) noexcept;
    // Writes the marker; false when it cannot be written.
    static bool mark(const std::string& path) noexcept;

    // Whether something other than a regular file (a folder, say) stands at `path`.
    static bool isNotARegularFile(const std::string& path) noexcept;
    // Whether anything stands at `path`.
    static bool exists(const std::string& path) noexcept;

    // Renames `path` to "<path>.<reason>-<UTC time as yyyymmddThhmmssZ>" (with "-2", "-3", ...
    // appended when that name is taken), then its companions to the new name plus "-wal", "-shm"
    // and "-journal", and removes the marker. Gives the new name; throws std::system_error when
    // the file itself cannot be renamed (its companions and the marker are then left as they are).
    static std::string moveAside(const std::string& path, const std::string& reason);
};

}  // namespace VornCore
