#pragma once

#include <string>

#include "VornExport.h"

namespace VornCore {

// The two environment names, the environment in force and the configuration server's base URL.
// All state is class-level, one set per process; instances only act on it.
class VORN_CORE_API VornConstants {
  public:
    static constexpr const char* STAGING_ENV = "vorn_staging";
    static constexpr const char* PROD_ENV = "vorn_prod";
    static constexpr const char* HTTP_METHOD_GET = "GET";
    static constexpr const char* HTTP_METHOD_POST = "POST";
    static constexpr const char* HTTP_METHOD_DELETE = "DELETE";

    VornConstants() noexcept;

    // Selects the environment: exactly "vorn_staging" or "vorn_prod" switch it, anything else
    // keeps it. Then lets the log level follow (staging lowers it to debug).
    void load(const std::string& env) noexcept;

    bool isProd() const noexcept;
    static bool isStaging() noexcept;
    // "staging" or "prod", used in file names and server paths.
    static std::string getEnvString() noexcept;

    // The environment in force; PROD_ENV until a load() changes it.
    static std::string ENV() noexcept;
    // The configuration server's base URL, ending in "/misc_web_server/" (VornSettings).
    static std::string MISC_WEB_SERVER_BASE() noexcept;
};

}  // namespace VornCore
