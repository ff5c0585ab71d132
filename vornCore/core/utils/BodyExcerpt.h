#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace VornCore {

// The most bytes of a reply or download body that a log line carries.
inline constexpr size_t kBodyExcerptBytes = 1024;

// A body as a log line carries it: the body itself when it holds at most `limit` bytes, else its
// first `limit` bytes (cut before a split UTF-8 sequence), "..." and the total length, as
// "<prefix>... (123456 bytes)".
std::string bodyExcerpt(std::string_view body, size_t limit = kBodyExcerptBytes);

}  // namespace VornCore
