#include "BridgeSpecific.h"

#include <filesystem>
#include <system_error>

#include "BridgeState.h"
#include "IVornGameSpecific.h"
#include "VornModules.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/FailureText.h"
#include "core/vitals/fileManager/PlatformFileFunctions.h"
#include "userdefaults/UserDefaults.h"

namespace VornFlutterBridge {

namespace fs = std::filesystem;

namespace {
constexpr const char* kRefusedKey =
    "the key is not a plain file name (empty, or holding '/', '\\', '..' or NUL)";

// "<Documents>/vorn", or nullopt when the platform names no Documents directory.
std::optional<fs::path> storageDirectory() {
    auto documents = VornCore::documentsDirectory();
    if (!documents) return std::nullopt;
    return fs::path(*documents) / "vorn";
}

}  // namespace

BridgeSpecific::BridgeSpecific(std::string gameId) noexcept : gameId_(std::move(gameId)) {}

bool BridgeSpecific::isStorageKey(const std::string& key) noexcept {
    return !key.empty() && key.find('/') == std::string::npos && key.find('\\') == std::string::npos &&
           key.find("..") == std::string::npos && key.find('\0') == std::string::npos;
}

void BridgeSpecific::analyticsLogEvent(
    const std::string& name, const std::optional<std::map<std::string, std::string>>& params) noexcept {
    VornCore::guardBoundary(LOG_TAG, "analyticsLogEvent", [&] {
        if (auto app = BridgeState::gameSpecific()) app->analyticsLogEvent(name, params);
    });
}

void BridgeSpecific::analyticsLogException(std::exception_ptr e) noexcept {
    VornCore::guardBoundary(LOG_TAG, "analyticsLogException", [&] {
        auto app = BridgeState::gameSpecific();
        if (!app) return;
        if (!e) {
            app->analyticsLogException(
                VornPlatform::PlatformError(CORE_ERROR_DOMAIN, CORE_ERROR_CODE, "nil"));
            return;
        }
        try {
            std::rethrow_exception(e);
        } catch (const VornPlatform::PlatformError& platformError) {
            app->analyticsLogException(platformError);
        } catch (...) {
            app->analyticsLogException(VornPlatform::PlatformError(
                CORE_ERROR_DOMAIN, CORE_ERROR_CODE, "Optional(" + VornCore::failureText(e) + ")"));
        }
    });
}

void BridgeSpecific::appleFirebaseAuthentication(const std::string& idToken,
                                                 const std::string& rawNonce) noexcept {
    VornCore::guardBoundary(LOG_TAG, "appleFirebaseAuthentication", [&] {
        if (auto app = BridgeState::gameSpecific()) app->appleFirebaseAuthentication(idToken, rawNonce);
    });
}

std::string BridgeSpecific::getBuildNumber() noexcept {
    return VornCore::guardBoundary(LOG_TAG, "getBuildNumber", std::string(), [&] {
        auto app = BridgeState::gameSpecific();
        return app ? app->getBuildNumber() : std::string();
    });
}

std::string BridgeSpecific::getFlutterDocumentDirPath() noexcept {
    return VornCore::documentsDirectory().value_or("");
}

std::string BridgeSpecific::getFlutterGameShortName() noexcept {
    return VornCore::guardBoundary(LOG_TAG, "getFlutterGameShortName", std::string(), [&] {
        auto app = BridgeState::gameSpecific();
        return app ? app->getFlutterGameShortName() : std::string();
    });
}

std::string BridgeSpecific::loadFromLocalStorage(const std::string& key) noexcept {
    return VornCore::guardBoundary(LOG_TAG, "loadFromLocalStorage", std::string(), [&] {
        std::string error;
        if (!isStorageKey(key)) {
            // Refused whatever the fallback holds: the file is never looked for.
            BridgeState::logger().error(LOG_TAG, std::string("Error loading data: ") + kRefusedKey);
            return VornPlatform::UserDefaults::standard().stringForKey(key).value_or("");
        }
        if (auto dir = storageDirectory()) {
            VornCore::FileText read = VornCore::readAsStringOrError((*dir / (key + ".json")).string());
            if (read.text) return *read.text;
            error = read.failure;
        } else {
            error = "the platform names no Documents directory";
        }
        if (auto stored = VornPlatform::UserDefaults::standard().stringForKey(key)) return *stored;
        BridgeState::logger().error(LOG_TAG, "Error loading data: " + error);
        return std::string();
    });
}

void BridgeSpecific::removeStaleTemporaries() noexcept {
    VornCore::guardBoundary(LOG_TAG, "removeStaleTemporaries", [&] {
        auto dir = storageDirectory();
        if (!dir) return;
        if (size_t removed = VornCore::removeStaleTemporaries(dir->string())) {
            BridgeState::logger().info(LOG_TAG, "Removed " + std::to_string(removed) +
                                                    " temporary files of interrupted stores from " +
                                                    dir->string());
        }
    });
}

void BridgeSpecific::setToLocalStorage(const std::string& key, const std::string& data) noexcept {
    VornCore::guardBoundary(LOG_TAG, "setToLocalStorage", [&] {
        if (!isStorageKey(key)) {
            BridgeState::logger().error(LOG_TAG, std::string("Error saving data: ") + kRefusedKey);
            return;
        }
        auto dir = storageDirectory();
        if (!dir) {
            BridgeState::logger().error(LOG_TAG,
                                        "Error saving data: the platform names no Documents directory");
            return;
        }
        std::error_code ec;
        fs::create_directories(*dir, ec);
        if (ec) {
            BridgeState::logger().error(LOG_TAG, "Error creating file: cannot create directory " +
                                                     dir->string() + ": " + ec.message());
            return;
        }
        if (auto failure = VornCore::writeAsStringOrError((*dir / (key + ".json")).string(), data)) {
            BridgeState::logger().error(LOG_TAG, "Error saving data: " + *failure);
        }
    });
}

void BridgeSpecific::trackCounter(const std::string& k, const std::string& p, const std::string& c,
                                  const std::string& o, const std::string& f, const std::string& g,
                                  const std::string& s, const std::string& co,
                                  const std::string& oppId) noexcept {
    VornCore::guardBoundary(LOG_TAG, "trackCounter", [&] {
        auto modules = BridgeState::modules();
        auto trackProxy = modules ? modules->track() : nullptr;
        if (!trackProxy) return;  // before the start-up made the proxies
        if (!trackProxy->isModuleEnabled()) {
            if (auto app = BridgeState::gameSpecific()) app->trackCounter(k, p, c, o, f, g, s, co, oppId);
            return;
        }
        // Tracking is on: the event becomes a tracking entry exactly as the proxy's counter
        // events do.
        trackProxy->trackCounter(k, p, c, o, f, g, s, co, oppId);
    });
}

}  // namespace VornFlutterBridge
