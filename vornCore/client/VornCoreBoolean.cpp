/*
 * Picks one of two literals as the boxed value's text.
 */
#include "client/VornCoreBoolean.h"

namespace VornCore {

std::string VornCoreBoolean::toString() const noexcept {
    return value_ ? "true" : "false";
}

}  // namespace VornCore
