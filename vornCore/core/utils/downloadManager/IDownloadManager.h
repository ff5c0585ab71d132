#pragma once

#include <functional>
#include <string>

#include "core/vitals/IDisposable.h"
#include "core/vitals/MetaData.h"

namespace VornCore {

// Downloads a URL with a plain HTTP GET on the I/O pool, keeps a copy in
// <Documents>/<directory>/<fileName> and hands the content as text to `callBack` on the main
// thread: "" when the fetch failed, no callback at all when the network check fails.
class IDownloadManager : public IDisposable {
  public:
    static constexpr const char* kQualifiedTypeName = "vornCore.core.utils.downloadManager.IDownloadManager";
    static constexpr const char* kSimpleTypeName = "IDownloadManager";

    using Callback = std::function<void(const std::string& content, const MetaData& metaData)>;

    // Returns at once.
    virtual void fetchFile(const std::string& url, const std::string& fileName, const std::string& directory,
                           Callback callBack, MetaData metaData) = 0;
    // Blocking form: downloads on the calling thread and returns after the callback has run on
    // the main thread. Must not be called on the main thread.
    virtual void fetchJsonFile(const std::string& url, const std::string& fileName,
                               const std::string& directory, Callback callBack, MetaData metaData) = 0;
};

}  // namespace VornCore
