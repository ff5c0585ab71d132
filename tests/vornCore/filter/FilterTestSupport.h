#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "SdkTest.h"
#include "core/utils/downloadManager/IDownloadManager.h"
#include "core/vitals/fileManager/IFileManager.h"
#include "core/vitals/track/TrackingEntry.h"
#include "core/vitals/track/TrackingFiltration.h"

namespace VornTest {

// A file store in memory. Thread-safe; writes can be held at a gate (to keep a save running) or
// made to fail, reads made to fail.
class InMemoryFileManager : public VornCore::IFileManager {
  public:
    std::string getAppPath() override { return "/memory"; }
    int64_t getLastModified(const std::string&) override { return 0; }
    std::string readFileAsString(const std::string& fileName) override;
    std::exception_ptr readFileChecked(const std::string& fileName, std::string& text) override;
    std::string readFileAtPath(const std::string& filePath) override { return readFileAsString(filePath); }
    std::exception_ptr writeFileAsString(const std::string& fileName, const std::string& data) override;
    void writeFileAsStringAsync(const std::string& fileName, const std::string& data) override {
        writeFileAsString(fileName, data);
    }
    // Moves the content to fileName + "." + why.
    std::string setFileAside(const std::string& fileName, const std::string& why) override;
    void dispose() override {}

    void put(const std::string& fileName, const std::string& data);
    std::optional<std::string> content(const std::string& fileName) const;
    int writeCount() const;
    void clear();

    void failReads(bool fail);
    void failWrites(bool fail);
    // While closed, a write waits inside writeFileAsString until the gate opens.
    void closeGate();
    void openGate();
    // Writes that have reached the store (waiting at the gate or done).
    int writesStarted() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, std::string> files_;
    int writes_ = 0;
    int started_ = 0;
    bool failReads_ = false;
    bool failWrites_ = false;
    bool gateClosed_ = false;
};

// A downloader that records each request and answers only when the test says so (on the test's
// thread, which is the main thread). With `answerAtOnce` set, it calls back inside fetchFile.
class ScriptedDownloadManager : public VornCore::IDownloadManager {
  public:
    struct Request {
        std::string url, fileName, directory;
        Callback callBack;
        VornCore::MetaData metaData;
    };

    void fetchFile(const std::string& url, const std::string& fileName, const std::string& directory,
                   Callback callBack, VornCore::MetaData metaData) override;
    void fetchJsonFile(const std::string& url, const std::string& fileName, const std::string& directory,
                       Callback callBack, VornCore::MetaData metaData) override {
        fetchFile(url, fileName, directory, std::move(callBack), std::move(metaData));
    }
    void dispose() override {}

    std::vector<Request> requests() const;
    // Hands `content` to the callback of the latest request.
    void respond(const std::string& content);

    std::optional<std::string> answerAtOnce;

  private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

// A sandboxed SDK (staging, game "g1", short name "testgame") whose service locator holds the two
// fakes above, with the clock fixed at kNow.
class FilterTest : public SdkTest {
  public:
    // A configuration row: the conditions not named are "*".
    static nlohmann::json rule(int tid, int version,
                               const std::map<std::string, nlohmann::json>& conditions = {}, int weight = 1,
                               int sync = 0, nlohmann::json keepShare = 0.5);
    // {"lu":lu,"schema":[{"k":"tid"},{"k":"version"},<keys>...,{"k":"weight"},{"k":"sync"},{"k":"p"}],"config":rows}
    static std::string config(int lu, const std::vector<nlohmann::json>& rows,
                              const std::vector<std::string>& keys = kKeys);
    // An event with the given fields ("k", "b", ...); the others empty.
    static std::unique_ptr<VornCore::TrackingEntry> event(const std::map<std::string, std::string>& fields);

  protected:
    static constexpr int64_t kNow = 1700000000;
    // The condition keys of columns 2..11 in the configurations the tests build.
    static const std::vector<std::string> kKeys;
    static constexpr const char* kStateFile = "g1-staging-QVTrackingFilter.json";

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<VornCore::TrackingFiltration> makeFilter();
    // Lets earlier saves land, then empties the file store: the next filter starts as installed anew.
    void freshInstall();
    // Every draw of the filter gives `r` (counting the draws in `draws`).
    void drawAlways(float r);
    void setNow(int64_t seconds);

    // The line the filter writes for `message`.
    bool logged(const std::string& message) const;
    std::vector<std::string> loggedStartingWith(const std::string& prefix) const;

    std::shared_ptr<InMemoryFileManager> files = std::make_shared<InMemoryFileManager>();
    std::shared_ptr<ScriptedDownloadManager> downloads = std::make_shared<ScriptedDownloadManager>();
    int draws = 0;
};

}  // namespace VornTest
