#include "core/utils/downloadManager/IosDownloadManager.h"

#include <filesystem>
#include <future>
#include <stdexcept>
#include <system_error>

#include "core/utils/CoRoutineHelper.h"
#include "core/utils/FailureText.h"
#include "core/utils/NetworkUtils.h"
#include "core/utils/Utf8.h"
#include "core/utils/logger/ModuleLogger.h"
#include "core/vitals/fileManager/PlatformFileFunctions.h"
#include "core/vitals/requestHandler/HttpSession.h"
#include "dispatch/MainQueue.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{"vorn.downloadManager"};

// The downloader's failures are only logged: the caller's callback hears of none.
// Runs the callback on the main thread and waits until it has run (unless this is the main
// thread, which cannot wait for its own queue).
void deliverOnMain(const IDownloadManager::Callback& callBack, std::string content,
                   const MetaData& metaData) {
    if (!callBack) return;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    CoRoutineHelper::runInCoRoutineMain([callBack, content = std::move(content), metaData, done] {
        try {
            callBack(content, metaData);
        } catch (...) {
            kLog.logged("fetchJsonFile : the callback failed: ", std::current_exception());
        }
        done->set_value();
    });
    if (!VornPlatform::MainQueue::shared().isMainThread()) finished.wait();
}

void download(const std::string& url, const std::string& fileName, const std::string& directory,
              const IDownloadManager::Callback& callBack, const MetaData& metaData) noexcept {
    try {
        if (!hasNetworkAccess()) return;
        // The copy stays inside the Documents folder: no absolute name, no climbing out.
        requireNameInsideFolder(directory, "the directory");
        requireNameInsideFolder(fileName, "the file name");
        auto documents = documentsDirectory();
        if (!documents) throw std::runtime_error("Failed to resolve directory path");
        std::filesystem::path dir = std::filesystem::path(*documents) / directory;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);  // a failure shows when the copy is stored
        std::string copyPath = (dir / fileName).string();
        HttpSession::checkUrl(url);  // fails with "Invalid URL: " + url

        HttpCall call;
        call.url = url;
        HttpOutcome outcome = HttpSession::shared().perform(call);
        std::string content;
        if (outcome.error) {
            kLog.info("fetchJsonFile : " + url + " : " + failureText(outcome.error));
        } else {
            try {
                writeAsString(copyPath, outcome.body);
            } catch (...) {
                kLog.logged("fetchJsonFile : cannot store the copy: ", std::current_exception());
            }
            if (Utf8::isValid(outcome.body)) content = std::move(outcome.body);
        }
        deliverOnMain(callBack, std::move(content), metaData);
    } catch (...) {
        kLog.logged("fetchJsonFile : ", std::current_exception());
    }
}

}  // namespace

void IosDownloadManager::fetchFile(const std::string& url, const std::string& fileName,
                                   const std::string& directory, Callback callBack,
                                   MetaData metaData) noexcept {
    try {
        if (!hasNetworkAccess()) return;
        // The blocking read belongs on the I/O pool; fetchJsonFile then runs there from the start.
        CoRoutineHelper::runInCoRoutineIO(
            [url, fileName, directory, callBack = std::move(callBack), metaData = std::move(metaData)] {
                download(url, fileName, directory, callBack, metaData);
            });
    } catch (...) {
        kLog.logged("fetchFile : ", std::current_exception());
    }
}

void IosDownloadManager::fetchJsonFile(const std::string& url, const std::string& fileName,
                                       const std::string& directory, Callback callBack,
                                       MetaData metaData) noexcept {
    download(url, fileName, directory, callBack, metaData);
}

}  // namespace VornCore
