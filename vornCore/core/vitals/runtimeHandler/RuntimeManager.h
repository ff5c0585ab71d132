#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "VornExport.h"
#include "client/IRuntimeCallbacks.h"
#include "core/utils/OrderedMap.h"
#include "core/utils/SharedSlot.h"
#include "core/utils/ThreadAnnotations.h"

namespace VornCore {

class IDownloadManager;
class IFileManager;

// The remote runtime settings: a flat map of texts that the configuration server publishes for a
// game (and optionally for one client of it). At start the copy stored in the state file
// "flutter-<gameId>-<env>-QVRuntime.json" is applied; the server's document is downloaded when
// that copy is missing or old (or on every start when the configuration says so) and applied only
// when its "lu" stamp is newer; what was applied is stored, and the whole map goes to the host's
// IRuntimeCallbacks on the main queue.
//
// Threads. The host calls in on the main thread (fetchNewRuntimeFile and retryLoadRuntimeOnBridge
// are main thread only; initialiseCallbacks also runs in a start-up on the caller's thread and
// initialiseModule from the embedding app's runtime proxy) and the download callback runs there;
// only the state-file write runs on the I/O pool. The map and its stamp are guarded, so
// getRawRuntimeString and the read-only views may be called from any thread, also while a
// document is merged.
//
// No failure leaves an exported operation: each is logged at error level under TAG.
class RuntimeManager {
  public:
    static constexpr const char* TAG = "vorn.runtimes";
    // The downloaded document's name, its Documents subdirectory, and the last part of the state
    // file's name.
    static constexpr const char* RUNTIME_FILE_NAME = "QVRuntime.json";
    static constexpr const char* RUNTIME_DIRECTORY = "QVRuntime";
    // The two keys of the map payload.
    static constexpr const char* RUNTIME_MAP_KEY = "r";
    static constexpr const char* LAST_UPDATE_KEY = "lru";

    using RuntimeMap = OrderedMap<std::string, std::string>;
    using Json = nlohmann::ordered_json;

    // Takes the file store and the downloader from the service locator. When either is missing
    // the failure is logged, isInitialised() stays false and every operation only logs.
    RuntimeManager() noexcept;
    ~RuntimeManager();
    RuntimeManager(const RuntimeManager&) = delete;
    RuntimeManager& operator=(const RuntimeManager&) = delete;

    // The host's sink (replaces an earlier one; null removes it). Payloads produced while no sink
    // is registered are dropped.
    void initialiseCallbacks(std::shared_ptr<IRuntimeCallbacks> callbacks) noexcept;
    // Start-up: reads "shouldEnableClientLevelRuntimes" and "attemptSync" (Booleans; anything
    // else is false) from `config`, applies the state file, and downloads when the file is
    // missing, empty or old, or when attemptSync is false. `syncId` is not used.
    void initialiseModule(const Json& config, const std::string& syncId) noexcept;
    // Lowers the stamp to `lastUpdatedTimeOnBridge` when that is smaller, then downloads, so a
    // host behind the module gets the map again even when the server's stamp did not change.
    void fetchNewRuntimeFile(int32_t lastUpdatedTimeOnBridge) noexcept;
    // The value of `key`, nullopt when the map lacks it. Any thread.
    std::optional<std::string> getRawRuntimeString(const std::string& key) const noexcept;
    // Sends the map to the host again once initialiseModule has run; before that nothing.
    void retryLoadRuntimeOnBridge() noexcept;

    // --- Read-only views, any thread. ---
    RuntimeMap runtimeMap() const noexcept;
    int32_t lastRuntimeUpdateAt() const noexcept;
    bool isInitialised() const noexcept { return isInitialised_.load(); }
    bool shouldEnableClientLevelRuntimes() const noexcept { return shouldEnableClientLevelRuntimes_.load(); }
    bool attemptSync() const noexcept { return attemptSync_.load(); }
    bool canCallFetchFromServer() const noexcept { return canCallFetchFromServer_.load(); }
    bool moduleInitialised() const noexcept { return moduleInitialised_.load(); }
    bool localDataAvailable() const noexcept;
    bool saveInProgress() const noexcept;

    // gameId + "-" + env word + "-QVRuntime.json". Fails without an entry object.
    VORN_CORE_HIDDEN static std::string runtimeStateFileName();
    // The runtime document as a map of texts in the document's key order: every value a string,
    // a number (its literal text) or a Boolean ("true"/"false"), unquoted words accepted. A top
    // level that is no object, a nested value or null fails with a message naming the key.
    VORN_CORE_HIDDEN static RuntimeMap decodeRuntimeDocument(const std::string& text);

  private:
    // What the state-file write and the posted deliveries share with the manager, so that work
    // still pending touches nothing of the manager itself.
    struct Shared {
        std::atomic<bool> saveInProgress{false};
        std::atomic<bool> localDataAvailable{false};
        SharedSlot<IRuntimeCallbacks> callbacks;
    };

    // True when the constructor obtained its services; otherwise logs that `operation` cannot run.
    bool usable(const char* operation) const;
    void fetchFromServer();
    void onDownloaded(const std::string& content);
    void loadDataIntoRuntime(const std::string& text, bool isDownload);
    void storeDownloadedFile(RuntimeMap document, int32_t appliedStamp);
    // The map payload of the current state; the caller holds stateMutex_.
    Json runtimeMapPayloadLocked() const VORN_REQUIRES(stateMutex_);
    void sendRuntimeMapToBridge();
    using Delivery = void (IRuntimeCallbacks::*)(const VornNativeResponse&);
    // Posts `delivery` with `payload` to the main queue, for the sink registered when it runs.
    static void deliver(const std::shared_ptr<Shared>& shared, Delivery delivery, const char* name,
                        Json payload);
    // updateRuntimeMap with `payload`, or the error line when no sink is registered.
    static void postRuntimeMap(const std::shared_ptr<Shared>& shared, Json payload);
    static void handlePostRuntimeSaveAction(const std::shared_ptr<Shared>& shared);
    static void postRuntimeLoad(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<IFileManager> fileManager_;
    std::shared_ptr<IDownloadManager> downloadManager_;
    std::shared_ptr<Shared> shared_;

    mutable Mutex stateMutex_;
    RuntimeMap runtimeMap_ VORN_GUARDED_BY(stateMutex_);
    int32_t lastRuntimeUpdateAt_ VORN_GUARDED_BY(stateMutex_) = 0;

    std::atomic<bool> isInitialised_{false};
    std::atomic<bool> shouldEnableClientLevelRuntimes_{false};
    std::atomic<bool> canCallFetchFromServer_{false};
    std::atomic<bool> moduleInitialised_{false};
    std::atomic<bool> attemptSync_{false};
    // Expires with the manager, so a download that calls back afterwards finds nothing to update.
    std::shared_ptr<int> lifeToken_;
};

}  // namespace VornCore
