#pragma once

#include <string>

namespace VornPlatform {

// The consent platform's data of the loaded configuration, as far as the SDK's users read it:
// the settings (identifier and version), where the user is (country and region code) and the
// active variant of the configuration. Every read of a field can be made to fail through
// ConsentSdkControl::failOn with the names "settings.settingsId", "settings.version",
// "userLocation.countryCode", "userLocation.regionCode" and "activeVariant.name".
class UsercentricsCMPData {
  public:
    struct Settings {
        std::string settingsId_;
        std::string version_;
        std::string settingsId() const;
        std::string version() const;
    };
    struct UserLocation {
        std::string countryCode_;
        std::string regionCode_;
        std::string countryCode() const;
        std::string regionCode() const;
    };
    struct Variant {
        std::string name_;
        std::string name() const;
    };

    UsercentricsCMPData(Settings settings, UserLocation userLocation, Variant activeVariant)
        : settings_(std::move(settings)),
          userLocation_(std::move(userLocation)),
          activeVariant_(std::move(activeVariant)) {}

    const Settings& settings() const { return settings_; }
    const UserLocation& userLocation() const { return userLocation_; }
    const Variant& activeVariant() const { return activeVariant_; }

  private:
    Settings settings_;
    UserLocation userLocation_;
    Variant activeVariant_;
};

}  // namespace VornPlatform
