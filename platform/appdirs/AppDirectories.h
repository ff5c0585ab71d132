#pragma once

#include <optional>
#include <string>

namespace VornPlatform {

// The app's sandbox directories, below one root folder:
//   <root>/Documents, <root>/Library/Application Support, and the bundle <root>/App.app, whose
//   Flutter assets lie at <bundle>/Frameworks/App.framework/flutter_assets.
// The root is the environment variable VORN_APP_ROOT when set, else "$HOME/.vorn-app" (else
// "/tmp/vorn-app"). Directories are created on first use.
class AppDirectories {
  public:
    static std::string root();
    // The Documents directory; nullopt when the platform names none (see setDocumentsAvailable).
    static std::optional<std::string> documents();
    static std::string applicationSupport();
    static std::string bundlePath();
    // The Flutter assets inside the bundle: <bundle>/Frameworks/App.framework/flutter_assets.
    static std::string flutterAssetsPath();

    // Test control: a new root (created if missing).
    static void setRoot(const std::string& root);
    // Test control: pretend the platform names no Documents directory.
    static void setDocumentsAvailable(bool available);
};

}  // namespace VornPlatform
