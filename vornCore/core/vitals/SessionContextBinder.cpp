#include "core/vitals/SessionContextBinder.h"

#include <memory>

#include "core/utils/downloadManager/DownloadManager.h"
#include "core/vitals/DependencyProvider.h"
#include "core/vitals/fileManager/FileManager.h"
#include "core/vitals/requestHandler/CppLoader.h"
#include "core/vitals/requestHandler/RequestCryptoProvider.h"

namespace VornCore {

void SessionContextBinder::initCrossDependency() {
    // In this order: the request-crypto manager looks the key table up when it is first made.
    DependencyProvider::bindInstanceAsSingle<IFileManager>(std::make_shared<FileManager>());
    DependencyProvider::bindInstanceAsSingle<ICppLoader>(std::make_shared<CppLoader>());
    DependencyProvider::bindInstanceAsSingle<IRequestCryptoManager>(
        std::make_shared<RequestCryptoProvider>());
    DependencyProvider::bindInstanceAsSingle<IDownloadManager>(std::make_shared<DownloadManager>());
}

}  // namespace VornCore
