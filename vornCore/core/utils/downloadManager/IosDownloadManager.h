#pragma once

#include <string>

#include "core/utils/downloadManager/IDownloadManager.h"

namespace VornCore {

// The platform downloader: a plain HTTP GET on the I/O pool (with the HTTP session's time-outs),
// a copy of the received bytes in <Documents>/<directory>/<fileName> (replaced whole, atomically),
// and the content as text to the callback on the main thread: "" when the fetch failed or the bytes
// are not UTF-8. No callback when the network check fails, the platform names no Documents
// directory, or the URL is no http(s) URL (the last two are logged under "vorn.downloadManager").
class IosDownloadManager : public IDownloadManager {
  public:
    void fetchFile(const std::string& url, const std::string& fileName, const std::string& directory,
                   Callback callBack, MetaData metaData) noexcept override;
    // Called on the main thread it cannot wait for its own callback: it then returns once the
    // callback is queued.
    void fetchJsonFile(const std::string& url, const std::string& fileName, const std::string& directory,
                       Callback callBack, MetaData metaData) noexcept override;
    void dispose() noexcept override {}
};

}  // namespace VornCore
