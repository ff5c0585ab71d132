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
//   consentPlatformIds VORN_CONSENT_<FIELD>       the consent platform's identifiers of the game
//                      (e.g. VORN_CONSENT_CONFIG_ID_A1) maker's account (ConsentPlatformIds); no
//                                                 defaults, an unset identifier is empty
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

    // The consent platform's identifiers of the game maker's account: two groups (A and B) of
    // two configuration identifiers (settings or rule-set identifiers) each, and the template id
    // of the marketing data-processing service for each group and for every other identifier.
    struct ConsentPlatformIds {
        std::string dpsGroupA;
        std::string configIdA1;
        std::string configIdA2;
        std::string dpsGroupB;
        std::string configIdB1;
        std::string configIdB2;
        std::string dpsDefault;
    };
    // Each field from what the app set (all seven at once), else its environment variable
    // VORN_CONSENT_DPS_GROUP_A, VORN_CONSENT_CONFIG_ID_A1, VORN_CONSENT_CONFIG_ID_A2,
    // VORN_CONSENT_DPS_GROUP_B, VORN_CONSENT_CONFIG_ID_B1, VORN_CONSENT_CONFIG_ID_B2,
    // VORN_CONSENT_DPS_DEFAULT, else "".
    static ConsentPlatformIds consentPlatformIds() noexcept;
    static void setConsentPlatformIds(const ConsentPlatformIds& ids) noexcept;
    // A positive count of bytes (setting 0 changes nothing); an environment value that is no
    // positive whole number is ignored.
    static size_t maxResponseBytes() noexcept;
    static void setMaxResponseBytes(size_t bytes) noexcept;
};

}  // namespace VornCore
