/*
 * Keeps the runtime settings map current from a stored file and from downloads, and tells the host
 * about each stage. initialiseModule applies the stored document and decides whether to fetch; a
 * download comes back through onDownloaded. Both sources meet in loadDataIntoRuntime, which
 * updates map and stamp under stateMutex_, posts the results to the host and stores an applied
 * download. The save flags and the callback sink live in an object held by shared_ptr, so
 * background writes and posted deliveries do not need the manager itself.
 */
#include "core/vitals/runtimeHandler/RuntimeManager.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "client/Vorn.h"
#include "client/VornConstants.h"
#include "client/VornNativeResponse.h"
#include "core/utils/BoundaryGuard.h"
#include "core/utils/CoRoutineHelper.h"
#include "core/utils/LenientJson.h"
#include "core/utils/StrictNumbers.h"
#include "core/utils/TextUtils.h"
#include "core/utils/ThreadRules.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/downloadManager/IDownloadManager.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/fileManager/IFileManager.h"
#include "core/vitals/runtimeHandler/RuntimeConstants.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{RuntimeManager::TAG};
// storeDownloadedFile writes this stamp into the stored copy; the next one is the document's own,
// which decides whether a download is newer.
constexpr const char* kStampKey = "lastRuntimeUpdateAt";
constexpr const char* kDocumentStampKey = "lu";
constexpr const char* kSettingsKey = "r";

using Json = RuntimeManager::Json;
using RuntimeMap = RuntimeManager::RuntimeMap;

// A configuration switch: its value when that is a Boolean, else false.
bool configFlag(const Json& config, const char* key) {
    if (!config.is_object()) return false;
    const auto it = config.find(key);
    // The type test comes before get<bool>(), which would throw on another type; the text "true"
    // therefore counts as off.
    return it != config.end() && it->is_boolean() && it->get<bool>();
}

// A stamp of the document: its decimal integer text within 32 bits, else 0.
int32_t stampOf(const RuntimeMap& document, const char* key) {
    const std::string* text = document.find(key);
    // "120" gives 120; "3000000000" exceeds 32 bits and gives 0, the same as a missing stamp.
    return text ? parseInt32Strict(*text).value_or(0) : 0;
}

// Compact JSON of a map of texts, in its order. Invalid UTF-8 is replaced (U+FFFD), so a stray
// byte in one setting cannot keep the whole map from being sent or stored.
std::string compactJson(const RuntimeMap& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

RuntimeManager::RuntimeManager() noexcept {
    guardBoundary(TAG, "RuntimeManager", [&] {
        shared_ = std::make_shared<Shared>();
        lifeToken_ = std::make_shared<int>(0);
        if (isInitialised_.load()) return;
        fileManager_ = DependencyProvider::getInstanceAsSingle<IFileManager>();
        downloadManager_ = DependencyProvider::getInstanceAsSingle<IDownloadManager>();
        // Set last, so the flag means that both managers were obtained; if a lookup throws,
        // usable() turns the later operations away.
        isInitialised_.store(true);
    });
}

RuntimeManager::~RuntimeManager() = default;

bool RuntimeManager::usable(const char* operation) const {
    if (isInitialised_.load() && shared_) return true;
    kLog.error(std::string(operation) + " skipped: the runtime module has no file or download manager");
    return false;
}

std::string RuntimeManager::runtimeStateFileName() {
    return Vorn::requireInstance()->gameId() + "-" + VornConstants::getEnvString() + "-" + RUNTIME_FILE_NAME;
}

// Flattens the document to texts: {"lu": 120, "x": true} gives "120" and "true". One null or
// nested value rejects the whole document, so the caller does not get a part of it.
RuntimeMap RuntimeManager::decodeRuntimeDocument(const std::string& text) {
    const Json parsed = parseLenientJson(text, LenientNumbers::LiteralText);
    if (!parsed.is_object()) throw std::invalid_argument("the runtime document is not a JSON object");
    RuntimeMap document;
    for (const auto& [key, value] : parsed.items()) {
        if (value.is_string()) {
            document.put(key, value.get<std::string>());
        } else if (value.is_boolean()) {
            document.put(key, std::string(boolText(value.get<bool>())));
        } else if (value.is_number()) {
            document.put(key, value.dump());
        } else {
            throw std::invalid_argument("the value of \"" + key + "\" is " +
                                        (value.is_null() ? "null" : "nested") + ", not a text");
        }
    }
    return document;
}

void RuntimeManager::initialiseCallbacks(std::shared_ptr<IRuntimeCallbacks> callbacks) noexcept {
    guardBoundary(TAG, "initialiseCallbacks", [&] {
        if (!usable("initialiseCallbacks")) return;
        // Replaces the earlier sink. Deliveries already posted read it when they run, so they go
        // to the new one, or to none after a null.
        shared_->callbacks.store(std::move(callbacks));
    });
}

void RuntimeManager::initialiseModule(const Json& config, const std::string& /*syncId*/) noexcept {
    guardBoundary(TAG, "initialiseModule", [&] {
        if (!usable("initialiseModule")) return;
        // Stored before any fetch, because fetchFromServer reads this switch to build its URL.
        shouldEnableClientLevelRuntimes_.store(configFlag(config, "shouldEnableClientLevelRuntimes"));
        attemptSync_.store(configFlag(config, "attemptSync"));

        std::string text;
        int64_t modifiedAt = 0;
        try {
            const std::string fileName = runtimeStateFileName();
            if (auto failure = fileManager_->readFileChecked(fileName, text)) {
                // Damaged, not missing: keep it before a download takes its place.
                fileManager_->setFileAside(fileName, "unreadable");
                std::rethrow_exception(failure);
            }
            modifiedAt = fileManager_->getLastModified(fileName);
        } catch (...) {
            kLog.failure("Error while reading runtime data in load: ", std::current_exception());
            // If the text was read but its time was not, 0 makes the age huge: the stored values
            // are applied and a fetch follows.
            modifiedAt = 0;
        }

        if (text.empty()) {
            canCallFetchFromServer_.store(true);
        } else {
            // Must precede the load, whose postRuntimeSave message carries this flag's value.
            shared_->localDataAvailable.store(true);
            loadDataIntoRuntime(text, false);
            const int64_t nowMs = getCurrentTimeStampMs();
            // In whole seconds, rounded down: at the default interval of 600, 599999 ms gives 599
            // and is still fresh, while 600000 ms gives 600 and is old. A modification time ahead
            // of the clock gives zero or less, hence fresh.
            const int64_t ageSeconds = (nowMs - modifiedAt) / 1000;
            const bool old = ageSeconds >= RuntimeConstants::RUNTIME_FETCH_INTERVAL();
            kLog.debug("Duration Check For File load: " + std::to_string(modifiedAt) + " : " +
                       std::to_string(nowMs) + " : " + std::to_string(ageSeconds) + " : " +
                       std::string(boolText(old)));
            if (old) canCallFetchFromServer_.store(true);
        }
        kLog.debug(std::string("Can Call Fetch From Server load: ") +
                   std::string(boolText(canCallFetchFromServer_.load())));

        // With attemptSync on, a fresh stored file suppresses the fetch here; with it off, a fetch
        // starts regardless of the file's age.
        if (canCallFetchFromServer_.load() || !attemptSync_.load()) fetchFromServer();

        // Set after the stored values are in the map, so retryLoadRuntimeOnBridge sends nothing
        // before that.
        moduleInitialised_.store(true);
        kLog.debug("initialiseModule Done");
    });
}

void RuntimeManager::fetchNewRuntimeFile(int32_t lastUpdatedTimeOnBridge) noexcept {
    VORN_ASSERT_MAIN_THREAD();
    guardBoundary(TAG, "fetchNewRuntimeFile", [&] {
        if (!usable("fetchNewRuntimeFile")) return;
        {
            // The lock ends with this block, before the fetch, whose download path takes the same
            // mutex.
            MutexLock lock(stateMutex_);
            kLog.debug("fetchNewRuntimeFile Started lastUpdatedTimeOnBridge: " +
                       std::to_string(lastUpdatedTimeOnBridge) +
                       ", lastRuntimeUpdateAt: " + std::to_string(lastRuntimeUpdateAt_));
            // Lowers the stamp to what the host holds, but does not raise it. With 200 here and
            // 150 at the host, a download with "lu" 200 would be refused as not newer; after the
            // minimum, 150, it is applied and sent again.
            lastRuntimeUpdateAt_ = std::min(lastRuntimeUpdateAt_, lastUpdatedTimeOnBridge);
        }
        fetchFromServer();
    });
}

std::optional<std::string> RuntimeManager::getRawRuntimeString(const std::string& key) const noexcept {
    return guardBoundary(TAG, "getRawRuntimeString", std::optional<std::string>(), [&] {
        if (!usable("getRawRuntimeString")) return std::optional<std::string>();
        MutexLock lock(stateMutex_);
        const std::string* value = runtimeMap_.find(key);
        // The text is copied under the lock. An absent key gives nullopt, which differs from a key
        // whose setting is the empty text.
        return value ? std::optional<std::string>(*value) : std::nullopt;
    });
}

void RuntimeManager::retryLoadRuntimeOnBridge() noexcept {
    VORN_ASSERT_MAIN_THREAD();
    guardBoundary(TAG, "retryLoadRuntimeOnBridge", [&] {
        if (!usable("retryLoadRuntimeOnBridge")) return;
        if (moduleInitialised_.load()) sendRuntimeMapToBridge();
    });
}

RuntimeMap RuntimeManager::runtimeMap() const noexcept {
    return guardBoundary(TAG, "runtimeMap", RuntimeMap(), [&] {
        MutexLock lock(stateMutex_);
        // Returns a copy made under the lock, so the caller's map does not follow later updates.
        return runtimeMap_;
    });
}

int32_t RuntimeManager::lastRuntimeUpdateAt() const noexcept {
    MutexLock lock(stateMutex_);
    return lastRuntimeUpdateAt_;
}

bool RuntimeManager::localDataAvailable() const noexcept {
    // shared_ can be null if the guarded constructor failed before making it; that reads as false.
    return shared_ && shared_->localDataAvailable.load();
}

bool RuntimeManager::saveInProgress() const noexcept {
    return shared_ && shared_->saveInProgress.load();
}

void RuntimeManager::fetchFromServer() {
    try {
        const std::shared_ptr<Vorn> vorn = Vorn::requireInstance();
        const std::shared_ptr<IVornBridgeSpecific> host = vorn->bridgeSpecific();
        if (!host) throw std::logic_error("the entry object has no host callbacks");
        // Built by appending: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O2.
        std::string suffix;
        // With the switch on, cli() forms a path segment of its own between the game name and
        // "/current/config.json"; otherwise the suffix follows the name directly.
        if (shouldEnableClientLevelRuntimes_.load()) {
            suffix += '/';
            suffix += vorn->cli();
        }
        suffix += "/current/config.json";
        const std::string url = VornConstants::MISC_WEB_SERVER_BASE() + "configs/" +
                                VornConstants::getEnvString() + "/runtimes/" +
                                host->getFlutterGameShortName() + suffix;
        // The callback holds a raw this, so it first asks whether the token, a member that dies
        // with the manager, still exists. The check suffices as long as the manager is not
        // destroyed on another thread while the callback runs.
        std::weak_ptr<int> alive = lifeToken_;
        downloadManager_->fetchFile(
            url, RUNTIME_FILE_NAME, RUNTIME_DIRECTORY,
            [this, alive](const std::string& content, const MetaData&) {
                if (alive.expired()) return;
                onDownloaded(content);
            },
            std::make_shared<MetaDataMap>());
    } catch (...) {
        // Failures end here: the map, the stamp and the stored file stay as they were, and the
        // host gets no message.
        kLog.logged("Error while fetchFromServer: ", std::current_exception());
    }
}

void RuntimeManager::onDownloaded(const std::string& content) {
    VORN_ASSERT_MAIN_THREAD();
    guardBoundary(TAG, "runtime download callback", [&] {
        // Empty content is treated as a failed download and must not reach the loader, which would
        // post load and save messages for it.
        if (content.empty()) {
            kLog.error("error in downloading runtime data");
            return;
        }
        loadDataIntoRuntime(content, true);
    });
}

void RuntimeManager::loadDataIntoRuntime(const std::string& text, bool isDownload) {
    kLog.debug("loadDataIntoRuntime Started: " + text);
    RuntimeMap document;
    bool decoded = true;
    try {
        document = decodeRuntimeDocument(text);
    } catch (...) {
        decoded = false;
        // An undecodable stored document goes on as an empty one: it is still applied, leaves the
        // map as it is and sets the stamp to 0, so a later download with a positive "lu" counts as
        // newer.
        document.clear();
        kLog.failure("Error while decoding runtime JSON into map in loadDataIntoRuntime: ",
                     std::current_exception());
        // A stored document that does not decode is kept before a download takes its place.
        if (!isDownload && fileManager_) fileManager_->setFileAside(runtimeStateFileName(), "undecodable");
    }

    bool applied = false;
    int32_t appliedStamp = 0;
    std::optional<Json> mapPayload;
    std::string stateLine;
    {
        // Map, stamp and payload are handled under one lock, so the payload shows exactly the
        // state that this document left, not one mixed with another update.
        MutexLock lock(stateMutex_);
        // The maximum matters for downloads, which must beat it: with 100 held, "lu" 100 is
        // refused and 101 applied. For a stored document the assignment of lu below replaces it.
        lastRuntimeUpdateAt_ = std::max(lastRuntimeUpdateAt_, stampOf(document, kStampKey));
        const int32_t lu = stampOf(document, kDocumentStampKey);
        // A stored document is always applied; a download only when it decoded and is newer.
        applied = !isDownload || (decoded && lu > lastRuntimeUpdateAt_);
        if (applied) {
            // The settings text is a list of "key,value" pieces split at ";". "a,1;b,2;c;d,3,4"
            // sets a to 1 and b to 2; "c" has no comma and "d,3,4" has two, so both are skipped.
            // The map is not cleared first: keys that the document does not name keep their
            // values.
            if (const std::string* settings = document.find(kSettingsKey)) {
                size_t start = 0;
                // The last piece ends at size(), so start becomes size() + 1 and the loop stops.
                // The "<=" lets a trailing ";" give one more, empty piece, which has no comma and
                // is skipped.
                while (start <= settings->size()) {
                    size_t end = settings->find(';', start);
                    if (end == std::string::npos) end = settings->size();
                    const std::string_view piece(settings->data() + start, end - start);
                    const size_t comma = piece.find(',');
                    if (comma != std::string_view::npos &&
                        piece.find(',', comma + 1) == std::string_view::npos) {
                        runtimeMap_.put(std::string(piece.substr(0, comma)),
                                        std::string(piece.substr(comma + 1)));
                    }
                    start = end + 1;
                }
            }
            lastRuntimeUpdateAt_ = lu;
            appliedStamp = lu;
            // Caught here so that a failure costs just the map message: the settings stay applied,
            // and the load message and the storing still follow.
            try {
                mapPayload = runtimeMapPayloadLocked();
            } catch (...) {
                kLog.failure("Error while sendRuntimeMapToBridge: ", std::current_exception());
            }
        }
        stateLine = "loadDataIntoRuntime 2: lastRuntimeUpdateAt " + std::to_string(lastRuntimeUpdateAt_) +
                    ", runtimeMapDashboard: " + pairsText(runtimeMap_);
    }
    // Posted after the lock is released, in the order map, then load. The map message is missing
    // when the document was not applied, while the load message is posted either way.
    if (mapPayload) postRuntimeMap(shared_, std::move(*mapPayload));
    kLog.debug(stateLine);
    postRuntimeLoad(shared_);
    // An applied download reports postRuntimeSave after its write has ended; in the other cases
    // nothing is written, so the message is posted at once.
    if (isDownload && applied) {
        storeDownloadedFile(std::move(document), appliedStamp);
    } else {
        handlePostRuntimeSaveAction(shared_);
    }
}

void RuntimeManager::storeDownloadedFile(RuntimeMap document, int32_t appliedStamp) {
    // The exchange tests and claims in one step, so two downloads cannot both start a write. The
    // one that finds the flag set returns without writing or posting; its settings are already in
    // the map.
    if (shared_->saveInProgress.exchange(true)) {
        kLog.debug("storeDownloadedFile saveInProgress " + std::string(boolText(true)));
        return;
    }
    try {
        document.put(kStampKey, std::to_string(appliedStamp));
        // The job captures the file name and shared pointers instead of this, so it can finish
        // after the manager is gone. The name is worked out here, before the job is handed over.
        CoRoutineHelper::runInCoRoutineIO([document = std::move(document), fileName = runtimeStateFileName(),
                                           fileManager = fileManager_, shared = shared_] {
            try {
                // The write returns its failure instead of throwing it; rethrowing brings both
                // kinds to the one handler below.
                if (auto failure = fileManager->writeFileAsString(fileName, compactJson(document)))
                    std::rethrow_exception(failure);
                // Both flags are final before the save message is posted, as the message reads
                // localDataAvailable and the host may ask for saveInProgress in reply.
                shared->localDataAvailable.store(true);
                shared->saveInProgress.store(false);
                kLog.debug(std::string("storeDownloadedFile Done localDataAvailable ") +
                           std::string(boolText(shared->localDataAvailable.load())) + " : saveInProgress " +
                           std::string(boolText(shared->saveInProgress.load())));
            } catch (...) {
                kLog.failure("Exception when writing Runtime in file in coroutine. ",
                             std::current_exception());
                // localDataAvailable is left alone: if an earlier file was loaded or written, it
                // stays true although this write failed.
                shared->saveInProgress.store(false);
            }
            handlePostRuntimeSaveAction(shared);
        });
    } catch (...) {
        // Catches what fails before the job is handed over, such as building the file name.
        // Without the reset, the flag would stay set and later downloads would not be stored.
        kLog.failure("Exception when writing Runtime in file. ", std::current_exception());
        shared_->saveInProgress.store(false);
        handlePostRuntimeSaveAction(shared_);
    }
}

// The caller must hold stateMutex_. The map goes in as a JSON text rather than a nested object, so
// {"a": "1"} arrives as a string to be parsed again; the stamp is a decimal text as well.
Json RuntimeManager::runtimeMapPayloadLocked() const {
    Json payload = Json::object();
    payload[RUNTIME_MAP_KEY] = compactJson(runtimeMap_);
    payload[LAST_UPDATE_KEY] = std::to_string(lastRuntimeUpdateAt_);
    return payload;
}

void RuntimeManager::sendRuntimeMapToBridge() {
    std::optional<Json> payload;
    try {
        MutexLock lock(stateMutex_);
        payload = runtimeMapPayloadLocked();
    } catch (...) {
        kLog.failure("Error while sendRuntimeMapToBridge: ", std::current_exception());
        return;
    }
    // The lock is already released, and the payload is set here because the handler above returns.
    postRuntimeMap(shared_, std::move(*payload));
}

// Posts one callback to the main coroutine. It works on Shared alone, so the background job can
// call it too; name is kept as a bare pointer and must outlive the posting, as the string literals
// passed here do.
void RuntimeManager::deliver(const std::shared_ptr<Shared>& shared, Delivery delivery, const char* name,
                             Json payload) {
    CoRoutineHelper::runInCoRoutineMain([shared, delivery, name, payload = std::move(payload)] {
        // The sink registered now, not the one of the posting time: one removed meanwhile is
        // never called.
        const std::shared_ptr<IRuntimeCallbacks> sink = shared->callbacks.load();
        if (!sink) return;
        // The guard keeps an exception from the host's callback from escaping into the main
        // coroutine.
        guardBoundary(TAG, name, [&] { ((*sink).*delivery)(VornNativeResponse(true, payload)); });
    });
}

void RuntimeManager::postRuntimeMap(const std::shared_ptr<Shared>& shared, Json payload) {
    try {
        // Checked early to log the missing sink; deliver looks again when it runs, since the sink
        // may be removed in between.
        if (!shared->callbacks.load()) {
            kLog.error("Not able to sendRuntimeMapToBridge since callbacks are not registered");
            return;
        }
        deliver(shared, &IRuntimeCallbacks::updateRuntimeMap, "updateRuntimeMap", std::move(payload));
    } catch (...) {
        kLog.failure("Error while sendRuntimeMapToBridge: ", std::current_exception());
    }
}

void RuntimeManager::handlePostRuntimeSaveAction(const std::shared_ptr<Shared>& shared) {
    Json payload = Json::object();
    // The flag is read at posting, not at delivery, so the message tells the state right after the
    // save step.
    payload["localDataAvailable"] = shared->localDataAvailable.load();
    deliver(shared, &IRuntimeCallbacks::postRuntimeSave, "postRuntimeSave", std::move(payload));
}

void RuntimeManager::postRuntimeLoad(const std::shared_ptr<Shared>& shared) {
    deliver(shared, &IRuntimeCallbacks::postRuntimeLoad, "postRuntimeLoad", Json::object());
}

}  // namespace VornCore
