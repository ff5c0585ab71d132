#pragma once

#include <cstddef>
#include <string>

#include "VornExport.h"

namespace VornCore {

// Deployment settings of the SDK, given by the embedding app before start-up. Each value is, in
// order of precedence: what the app set here, the environment variable named below, or the
// build's default (CMake cache variables of the same name).
//   configServerBase   VORN_CONFIG_SERVER_BASE    base URL of the configuration server, with
//                                                 scheme, ending in "/misc_web_server/"
//   trackingServerBase VORN_TRACKING_SERVER_BASE  scheme and host (and port) of the tracking server
//   keyTablePath       VORN_KEY_TABLE             path of the key-table file (JSON) of request
//                                                 encryption and signing; no default
//   maxResponseBytes   VORN_MAX_RESPONSE_BYTES    most bytes a reply or a download may hold once
//                                                 decoded (default 16 MiB); a larger one ends
//                                                 as a transport failure
class VORN_CORE_API VornSettings {
  public:
    static std::string configServerBase() noexcept;
    static void setConfigServerBase(const std::string& url) noexcept;

    static std::string trackingServerBase() noexcept;
    static void setTrackingServerBase(const std::string& url) noexcept;

    static std::string keyTablePath() noexcept;
    static void setKeyTablePath(const std::string& path) noexcept;

    // A positive count of bytes (setting 0 changes nothing); an environment value that is no
    // positive whole number is ignored.
    static size_t maxResponseBytes() noexcept;
    static void setMaxResponseBytes(size_t bytes) noexcept;
};

}  // namespace VornCore
