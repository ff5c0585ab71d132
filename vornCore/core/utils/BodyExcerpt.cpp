#include "core/utils/BodyExcerpt.h"

namespace VornCore {

std::string bodyExcerpt(std::string_view body, size_t limit) {
    if (body.size() <= limit) return std::string(body);
    size_t cut = limit;
    // Step back over continuation bytes so that no multi-byte sequence is split.
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
    return std::string(body.substr(0, cut)) + "... (" + std::to_string(body.size()) + " bytes)";
}

}  // namespace VornCore
