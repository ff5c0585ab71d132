/*
 * Selects the key table by passing ENGINE to the base class.
 */
#include "core/vitals/requestHandler/CppKeyHandler.h"

namespace VornCore {

CppKeyHandler::CppKeyHandler() : KeyTableHandler(ENGINE) {}

}  // namespace VornCore
