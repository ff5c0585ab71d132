#pragma once

#include <string>
#include <vector>

namespace VornFlutterBridge {

// The method-name grammar of the channel's routes.
class MethodName {
  public:
    // The name split at every "." with the empty pieces dropped, so doubled, leading and
    // trailing dots change nothing: "Vitals..track.save." gives "Vitals", "track", "save".
    static std::vector<std::string> pieces(const std::string& method);
    // The pieces in their text form: quoted, comma-separated, in square brackets
    // (["ComplianceBridge", "initialise"]).
    static std::string piecesText(const std::vector<std::string>& pieces);
};

}  // namespace VornFlutterBridge
