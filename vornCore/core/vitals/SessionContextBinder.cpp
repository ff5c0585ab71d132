#include "core/vitals/SessionContextBinder.h"

#include "core/vitals/DependencyProvider.h"

namespace VornCore {

void SessionContextBinder::initCrossDependency() {
    // Bindings, in order: IFileManager, ICppLoader, IRequestCryptoManager, IDownloadManager.
}

}  // namespace VornCore
