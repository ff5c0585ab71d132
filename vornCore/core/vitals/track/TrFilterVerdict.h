#pragma once

#include <cstdint>

namespace VornCore {

// The sampling filter's one answer about an event: the rule that matched it (0 for none), whether
// the rule samples it out, whether a sampled-out event is still reported, and the rule's version
// (-1 without a rule).
struct TrFilterVerdict {
    int32_t tid = 0;
    bool filtered = false;
    bool report = false;
    int32_t version = -1;
};

}  // namespace VornCore
