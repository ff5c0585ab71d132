/*
 * Holds the settings as one JSON object in memory, guarded by a single mutex, and mirrors it to a
 * file. Public methods lock and reach the object through store(), which loads the file on first
 * access; changes then rewrite the whole file through persist(). A value stored under another type
 * reads as absent.
 */
#include "userdefaults/UserDefaults.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "appdirs/AppDirectories.h"
#include "foundation/NoDestructor.h"
#include "sync/ThreadAnnotations.h"

namespace VornPlatform {
namespace {
Mutex gMutex;
NoDestructor<nlohmann::json> gStore VORN_GUARDED_BY(gMutex);
bool gLoaded VORN_GUARDED_BY(gMutex) = false;

std::string storePath() {
    return AppDirectories::root() + "/Library/Preferences/user-defaults.json";
}

nlohmann::json& store() VORN_REQUIRES(gMutex);

// Writes the store to its file (through a temporary file, so a crash never leaves half a file).
bool persist() VORN_REQUIRES(gMutex) {
    const std::string path = storePath();
    std::error_code ec;
    // The error is not looked at here: without the directory the stream below fails to open and
    // the result is false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        // This may be the first access, as when synchronize() comes first; store() can still read
        // the real file because only the temporary one was truncated.
        out << store().dump();
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// The store, read from its file on first use.
nlohmann::json& store() VORN_REQUIRES(gMutex) {
    if (!gLoaded) {
        // Set before reading, so a missing file is tried once and leaves the empty object in
        // place.
        gLoaded = true;
        *gStore = nlohmann::json::object();
        std::ifstream in(storePath());
        if (in) {
            // With exceptions off, malformed text parses to a discarded value, which is not an
            // object.
            auto parsed = nlohmann::json::parse(in, nullptr, false);
            if (parsed.is_object()) *gStore = std::move(parsed);
        }
    }
    return *gStore;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    static NoDestructor<UserDefaults> instance;
    return *instance;
}

void UserDefaults::setBool(const std::string& key, bool value) {
    MutexLock lock(gMutex);
    store()[key] = value;
    persist();
}

std::optional<bool> UserDefaults::boolForKey(const std::string& key) {
    MutexLock lock(gMutex);
    auto& s = store();
    auto it = s.find(key);
    if (it == s.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
    MutexLock lock(gMutex);
    store()[key] = value;
    persist();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    MutexLock lock(gMutex);
    auto& s = store();
    auto it = s.find(key);
    if (it == s.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void UserDefaults::removeObject(const std::string& key) {
    MutexLock lock(gMutex);
    store().erase(key);
    persist();
}

bool UserDefaults::synchronize() {
    MutexLock lock(gMutex);
    return persist();
}

void UserDefaults::reload() {
    MutexLock lock(gMutex);
    // The old object stays in memory until store() replaces it on the next access.
    gLoaded = false;
}

}  // namespace VornPlatform
