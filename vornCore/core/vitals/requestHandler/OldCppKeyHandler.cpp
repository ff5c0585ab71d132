/*
 * Ties the shared key-table lookup to the engine named "3".
 */
#include "core/vitals/requestHandler/OldCppKeyHandler.h"

namespace VornCore {

OldCppKeyHandler::OldCppKeyHandler() : KeyTableHandler(ENGINE) {}

}  // namespace VornCore
