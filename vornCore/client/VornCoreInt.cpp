/*
 * Formats the boxed integer, giving an empty text should the conversion throw.
 */
#include "client/VornCoreInt.h"

namespace VornCore {

std::string VornCoreInt::toString() const noexcept {
    try {
        return std::to_string(value_);
    } catch (...) {
        return "";
    }
}

}  // namespace VornCore
