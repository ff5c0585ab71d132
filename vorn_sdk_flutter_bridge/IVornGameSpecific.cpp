/*
 * Defines the destructor out of line, which gives the interface's type information one home.
 */
#include "IVornGameSpecific.h"

namespace VornFlutterBridge {

IVornGameSpecific::~IVornGameSpecific() = default;

}  // namespace VornFlutterBridge
