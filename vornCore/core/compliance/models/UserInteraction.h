#pragma once

#include <string>

namespace VornCore {

// How the user answered a consent layer.
enum class UserInteraction { ACCEPT_ALL, DENY_ALL, NO_INTERACTION, GRANULAR };

// The case's name: "ACCEPT_ALL", "DENY_ALL", "NO_INTERACTION" or "GRANULAR".
std::string userInteractionName(UserInteraction interaction);
// The case named exactly (case and all) by `text`; every other text gives NO_INTERACTION.
UserInteraction userInteractionFromText(const std::string& text) noexcept;

}  // namespace VornCore
