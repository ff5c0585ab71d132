#pragma once

#include <optional>
#include <string>

namespace VornPlatform {

// What the device says about itself.
class Device {
  public:
    // The operating system's version text, e.g. "6.1.0" (or the override, when one is set).
    static std::string systemVersion();
    // Test control: a fixed system version; nullopt restores the machine's own.
    static void setSystemVersionOverride(std::optional<std::string> version);
    // The identifier for the vendor: a random UUID (36 characters, upper case) made on first use
    // and kept in "<Application Support>/vendor-identifier"; "" when it can be neither read nor
    // kept.
    static std::string vendorIdentifier();

    // Test control: a fixed identifier ("" = the platform has none); nullopt restores the real one.
    static void setVendorIdentifierOverride(std::optional<std::string> id);
};

}  // namespace VornPlatform
