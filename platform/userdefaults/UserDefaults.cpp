#include "userdefaults/UserDefaults.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "appdirs/AppDirectories.h"

namespace VornPlatform {
namespace {
std::mutex gMutex;
nlohmann::json gStore;  // guarded by gMutex
bool gLoaded = false;

std::string storePath() {
    return AppDirectories::root() + "/Library/Preferences/user-defaults.json";
}

// Caller holds gMutex.
nlohmann::json& store();

// Writes the store to its file (through a temporary file, so a crash never leaves half a file).
// Caller holds gMutex.
bool persist() {
    const std::string path = storePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << store().dump();
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

nlohmann::json& store() {
    if (!gLoaded) {
        gLoaded = true;
        gStore = nlohmann::json::object();
        std::ifstream in(storePath());
        if (in) {
            auto parsed = nlohmann::json::parse(in, nullptr, false);
            if (parsed.is_object()) gStore = std::move(parsed);
        }
    }
    return gStore;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance;
    return instance;
}

void UserDefaults::setBool(const std::string& key, bool value) {
    std::lock_guard lock(gMutex);
    store()[key] = value;
    persist();
}

std::optional<bool> UserDefaults::boolForKey(const std::string& key) {
    std::lock_guard lock(gMutex);
    auto& s = store();
    auto it = s.find(key);
    if (it == s.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(gMutex);
    store()[key] = value;
    persist();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    std::lock_guard lock(gMutex);
    auto& s = store();
    auto it = s.find(key);
    if (it == s.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(gMutex);
    store().erase(key);
    persist();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(gMutex);
    return persist();
}

void UserDefaults::reload() {
    std::lock_guard lock(gMutex);
    gLoaded = false;
}

}  // namespace VornPlatform
