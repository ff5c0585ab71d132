/*
 * Passes download requests on to the process's single IosDownloadManager, handing over the
 * callback and metadata by move. DownloadManager holds no state of its own, so its instances all
 * share that one downloader.
 */
#include "core/utils/downloadManager/DownloadManager.h"

#include "core/utils/downloadManager/IosDownloadManager.h"
#include "foundation/NoDestructor.h"

namespace VornCore {

void DownloadManager::fetchFile(const std::string& url, const std::string& fileName,
                                const std::string& directory, Callback callBack, MetaData metaData) noexcept {
    getPlatformDownloader().fetchFile(url, fileName, directory, std::move(callBack), std::move(metaData));
}

void DownloadManager::fetchJsonFile(const std::string& url, const std::string& fileName,
                                    const std::string& directory, Callback callBack,
                                    MetaData metaData) noexcept {
    getPlatformDownloader().fetchJsonFile(url, fileName, directory, std::move(callBack), std::move(metaData));
}

IDownloadManager& getPlatformDownloader() noexcept {
    // Initialisation of a function-local static is thread-safe, so concurrent first calls still
    // build one downloader.
    static VornPlatform::NoDestructor<IosDownloadManager> downloader;
    return *downloader;
}

}  // namespace VornCore
