/*
 * Checks presence before emptiness, so an absent optional is never dereferenced.
 */
#include "core/utils/StringUtils.h"

namespace VornCore {

bool StringUtils::isStringValid(std::optional<std::string_view> s) noexcept {
    return s && !s->empty();
}

}  // namespace VornCore
