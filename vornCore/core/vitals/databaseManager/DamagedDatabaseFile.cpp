/*
 * Checks and renames database files through the file system alone, without SQLite. The queries
 * turn failures into false, while moveAside() lets a failed rename of the main file escape to its
 * caller.
 */
#include "core/vitals/databaseManager/DamagedDatabaseFile.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "clock/Clock.h"

namespace VornCore {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

std::string utcStamp() {
    const std::time_t seconds = static_cast<std::time_t>(VornPlatform::Clock::nowMs() / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // The stamp takes 16 characters and a terminator, as in 20300102T030405Z, so it fits.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace

std::string DamagedDatabaseFile::markerPath(const std::string& path) {
    return path + "-damaged";
}

bool DamagedDatabaseFile::isMarked(const std::string& path) noexcept {
    try {
        return exists(markerPath(path));
    } catch (...) {
        return false;
    }
}

bool DamagedDatabaseFile::mark(const std::string& path) noexcept {
    try {
        // The marker stays empty; only its existence counts, so marking twice is harmless.
        std::ofstream marker(markerPath(path), std::ios::binary | std::ios::trunc);
        return static_cast<bool>(marker);
    } catch (...) {
        return false;
    }
}

bool DamagedDatabaseFile::isNotARegularFile(const std::string& path) noexcept {
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link counts as something other than a
    // regular file, even when it points to one.
    const auto status = fs::symlink_status(path, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status);
}

bool DamagedDatabaseFile::exists(const std::string& path) noexcept {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string DamagedDatabaseFile::moveAside(const std::string& path, const std::string& reason) {
    const std::string base = path + "." + reason + "-" + utcStamp();
    std::string aside = base;
    for (int n = 2; exists(aside); ++n) aside = base + "-" + std::to_string(n);
    // The main file goes first: if this throws, nothing has been moved and the marker still
    // stands.
    fs::rename(path, aside);  // throws std::filesystem::filesystem_error, a std::system_error
    std::error_code ec;
    for (const char* companion : kCompanions) {
        // A companion that fails to move is skipped, since its error is ignored, and the others
        // are still tried.
        if (exists(path + companion)) fs::rename(path + companion, aside + companion, ec);
    }
    fs::remove(markerPath(path), ec);
    return aside;
}

}  // namespace VornCore
