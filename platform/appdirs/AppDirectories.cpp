/*
 * Builds the sandbox paths by appending fixed suffixes to one process-wide root, which is settled
 * on the first call of root() and kept until setRoot() replaces it. The getters for folders below
 * the root pass their result through ensureDir(), so asking for a path also creates it.
 */
#include "appdirs/AppDirectories.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "foundation/NoDestructor.h"
#include "sync/ThreadAnnotations.h"

namespace VornPlatform {
namespace {
Mutex gMutex;
NoDestructor<std::string> gRoot VORN_GUARDED_BY(gMutex);  // empty until first use
std::atomic<bool> gDocumentsAvailable{true};

std::string defaultRoot() {
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* r = std::getenv("VORN_APP_ROOT"); r && *r) return r;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.vorn-app";
    return "/tmp/vorn-app";
}

std::string ensureDir(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path;
}
}  // namespace

std::string AppDirectories::root() {
    MutexLock lock(gMutex);
    // The environment is read only while the root is empty, so changing a variable after the first
    // use has no effect.
    if (gRoot->empty()) *gRoot = defaultRoot();
    return *gRoot;
}

std::optional<std::string> AppDirectories::documents() {
    if (!gDocumentsAvailable.load()) return std::nullopt;
    return ensureDir(root() + "/Documents");
}

std::string AppDirectories::applicationSupport() {
    return ensureDir(root() + "/Library/Application Support");
}

std::string AppDirectories::bundlePath() {
    return ensureDir(root() + "/App.app");
}

std::string AppDirectories::flutterAssetsPath() {
    return ensureDir(bundlePath() + "/Frameworks/App.framework/flutter_assets");
}

void AppDirectories::setRoot(const std::string& root) {
    ensureDir(root);
    MutexLock lock(gMutex);
    *gRoot = root;
}

void AppDirectories::setDocumentsAvailable(bool available) {
    gDocumentsAvailable.store(available);
}

}  // namespace VornPlatform
