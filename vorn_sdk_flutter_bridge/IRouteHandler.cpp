#include "IRouteHandler.h"

namespace VornFlutterBridge {

// Out of line, so that the interface's type information lives in the plug-in library once and
// a router made by one library casts in another.
IRouteHandler::~IRouteHandler() = default;

}  // namespace VornFlutterBridge
