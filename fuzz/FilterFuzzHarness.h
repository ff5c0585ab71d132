#pragma once

// A quiet SDK for the sampling-filter fuzz targets: an entry object whose host callbacks do
// nothing, an in-memory file store and a downloader that never calls back, bound before the
// entry object so the core keeps them. Log output is silenced so the fuzzer's own output stays
// readable.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "client/IVornBridgeSpecific.h"
#include "client/Vorn.h"
#include "core/utils/downloadManager/IDownloadManager.h"
#include "core/utils/logger/LoggerConstants.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/fileManager/IFileManager.h"
#include "core/vitals/track/TrackingEntry.h"
#include "core/vitals/track/TrackingFiltration.h"
#include "dispatch/Executors.h"

namespace FilterFuzz {

class SilentHost : public VornCore::IVornBridgeSpecific {
  public:
    void analyticsLogEvent(const std::string&,
                           const std::optional<std::map<std::string, std::string>>&) override {}
    void analyticsLogException(std::exception_ptr) override {}
    void appleFirebaseAuthentication(const std::string&, const std::string&) override {}
    std::string getBuildNumber() override { return "100"; }
    std::string getFlutterDocumentDirPath() override { return ""; }
    std::string getFlutterGameShortName() override { return "fuzzgame"; }
    std::string loadFromLocalStorage(const std::string&) override { return ""; }
    void setToLocalStorage(const std::string&, const std::string&) override {}
    void trackCounter(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&) override {}
};

class MemoryFiles : public VornCore::IFileManager {
  public:
    std::string getAppPath() override { return "/memory"; }
    int64_t getLastModified(const std::string&) override { return 0; }
    std::string readFileAsString(const std::string& name) override {
        std::lock_guard lock(mutex_);
        auto it = files_.find(name);
        return it == files_.end() ? "" : it->second;
    }
    std::exception_ptr readFileChecked(const std::string& name, std::string& text) override {
        text = readFileAsString(name);
        return nullptr;
    }
    std::string readFileAtPath(const std::string& path) override { return readFileAsString(path); }
    std::exception_ptr writeFileAsString(const std::string& name, const std::string& data) override {
        std::lock_guard lock(mutex_);
        files_[name] = data;
        return nullptr;
    }
    std::string setFileAside(const std::string&, const std::string&) override { return ""; }
    void writeFileAsStringAsync(const std::string& name, const std::string& data) override {
        writeFileAsString(name, data);
    }
    void dispose() override {}
    void clear() {
        std::lock_guard lock(mutex_);
        files_.clear();
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
};

class NoDownloads : public VornCore::IDownloadManager {
  public:
    void fetchFile(const std::string&, const std::string&, const std::string&, Callback,
                   VornCore::MetaData) override {}
    void fetchJsonFile(const std::string&, const std::string&, const std::string&, Callback,
                       VornCore::MetaData) override {}
    void dispose() override {}
};

// The state file the filter reads in this SDK (game "fuzz", production).
inline constexpr const char* kStateFile = "fuzz-prod-QVTrackingFilter.json";

// Set up once per process; returns the file store.
inline MemoryFiles& sdk() {
    static MemoryFiles* files = [] {
        auto store = std::make_shared<MemoryFiles>();
        VornCore::DependencyProvider::bindInstanceAsSingle<VornCore::IFileManager>(store);
        VornCore::DependencyProvider::bindInstanceAsSingle<VornCore::IDownloadManager>(
            std::make_shared<NoDownloads>());
        VornCore::Vorn::create("fuzz", "1", std::make_shared<SilentHost>(),
                               VornCore::VornConstants::PROD_ENV);
        VornCore::LoggerConstants::setLogLevel(VornCore::LoggerConstants::ASSERT + 1);
        return store.get();
    }();
    return *files;
}

// Runs a few events of different builds and names through the filter's matching and lookups.
inline void matchSomeEvents(VornCore::TrackingFiltration& filter) {
    for (const char* build : {"100", "", "-7", "abc", "2147483647"}) {
        for (const char* k : {"level", "*", ""}) {
            VornCore::TrackingEntry e(k, "start", "1", "", "", "", "", "", "", 0, build, 0, "rid", "");
            const int32_t tid = filter.getMatchedTidForTrFilter(e);
            (void)filter.getTidToBeFiltered(tid);
            (void)filter.getFilteredTrackingToBeSyncFlag(tid);
            (void)filter.getTidVersion(tid);
        }
    }
}

// Lets the state-file writes of this input finish, so they neither pile up nor outlive it.
inline void settle() {
    VornPlatform::Executors::waitForPools(std::chrono::seconds(10));
}

}  // namespace FilterFuzz
