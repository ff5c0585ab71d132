/*
 * Guards each field read with ConsentSdkControl::check(), which throws if that field's name was
 * set to fail. The check happens at the read, so it also affects copies taken earlier, and unlike
 * call() it leaves no record.
 */
#include "consent/UsercentricsCMPData.h"

#include "consent/ConsentSdkControl.h"

namespace VornPlatform {

std::string UsercentricsCMPData::Settings::settingsId() const {
    ConsentSdkControl::check("settings.settingsId");
    return settingsId_;
}

std::string UsercentricsCMPData::Settings::version() const {
    ConsentSdkControl::check("settings.version");
    return version_;
}

std::string UsercentricsCMPData::UserLocation::countryCode() const {
    ConsentSdkControl::check("userLocation.countryCode");
    return countryCode_;
}

std::string UsercentricsCMPData::UserLocation::regionCode() const {
    ConsentSdkControl::check("userLocation.regionCode");
    return regionCode_;
}

std::string UsercentricsCMPData::Variant::name() const {
    ConsentSdkControl::check("activeVariant.name");
    return name_;
}

}  // namespace VornPlatform
