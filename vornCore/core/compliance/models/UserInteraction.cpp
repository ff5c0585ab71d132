/*
 * Turns a UserInteraction into its text name and a name back into its case, so a name made by the
 * first function gives the same case in the second.
 */
#include "core/compliance/models/UserInteraction.h"

namespace VornCore {

std::string userInteractionName(UserInteraction interaction) {
    switch (interaction) {
        case UserInteraction::ACCEPT_ALL:
            return "ACCEPT_ALL";
        case UserInteraction::DENY_ALL:
            return "DENY_ALL";
        case UserInteraction::GRANULAR:
            return "GRANULAR";
        case UserInteraction::NO_INTERACTION:
            // Leaves the switch so that this case and a value outside the enum share the return
            // below.
            break;
    }
    return "NO_INTERACTION";
}

UserInteraction userInteractionFromText(const std::string& text) noexcept {
    if (text == "ACCEPT_ALL") return UserInteraction::ACCEPT_ALL;
    if (text == "DENY_ALL") return UserInteraction::DENY_ALL;
    if (text == "GRANULAR") return UserInteraction::GRANULAR;
    return UserInteraction::NO_INTERACTION;
}

}  // namespace VornCore
