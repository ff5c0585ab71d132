#pragma once

#include <string>

#include "core/utils/downloadManager/IDownloadManager.h"

namespace VornCore {

// The downloader service of the DependencyProvider: forwards to the platform downloader.
class DownloadManager : public IDownloadManager {
  public:
    void fetchFile(const std::string& url, const std::string& fileName, const std::string& directory,
                   Callback callBack, MetaData metaData) noexcept override;
    void fetchJsonFile(const std::string& url, const std::string& fileName, const std::string& directory,
                       Callback callBack, MetaData metaData) noexcept override;
    void dispose() noexcept override {}
};

// The process's one IosDownloadManager, created on first use.
IDownloadManager& getPlatformDownloader() noexcept;

}  // namespace VornCore
