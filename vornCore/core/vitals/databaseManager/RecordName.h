#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace VornCore {

// A record's name as a template argument, so that records of one shape but different names share
// one implementation: EventRowRecord<"Tracking_data">.
template <size_t N>
struct RecordName {
    constexpr RecordName(const char (&text)[N]) { std::copy_n(text, N, value); }
    constexpr std::string_view view() const { return std::string_view(value, N - 1); }
    char value[N];
};

}  // namespace VornCore
