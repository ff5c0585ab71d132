#pragma once

#include <string>

#include "core/compliance/PlatformUsercentricsLoggerLevel.h"

namespace VornCore {

// The consent platform's known identifiers (the settings `VornSettings::consentPlatformIds`) and
// two process-wide values derived from the identifier in use: the marketing template id that the
// consent mediation gets, and the consent SDK's log level. Both start at the default template id
// and NONE and change only through load(); nothing resets them. Any thread.
class ComplianceConstants {
  public:
    ComplianceConstants() = delete;

    // A configuration identifier of group A: the group's template id and the DEBUG log level.
    // One of group B: the group's template id, the log level as it was. Any other: no change.
    static void load(const std::string& id) noexcept;

    // The default template id (setting dpsDefault) until load() selects a group's.
    static std::string MARKETING_DPS() noexcept;
    static void setMARKETING_DPS(const std::string& value) noexcept;
    static PlatformUsercentricsLoggerLevel USERCENTRIC_LOG() noexcept;
    static void setUSERCENTRIC_LOG(PlatformUsercentricsLoggerLevel value) noexcept;

  private:
    static constexpr PlatformUsercentricsLoggerLevel LOG_LEVEL_DEFAULT =
        PlatformUsercentricsLoggerLevel::NONE;
};

}  // namespace VornCore
