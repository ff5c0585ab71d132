/*
 * Answers what() with an empty literal, whose storage outlives the exception.
 */
#include "core/vitals/track/NumberFormatException.h"

namespace VornCore {

const char* NumberFormatException::what() const noexcept {
    return "";
}

}  // namespace VornCore
