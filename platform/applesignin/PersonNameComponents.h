#pragma once

#include <optional>
#include <string>

namespace VornPlatform {

// The parts of a person's name, each optional.
struct PersonNameComponents {
    std::optional<std::string> givenName;
    std::optional<std::string> middleName;
    std::optional<std::string> familyName;
};

}  // namespace VornPlatform
