#pragma once

#include <functional>
#include <string_view>

namespace VornPlatform {

// The platform's system log. Every entry is written whole (one line per entry, never
// interleaved with another thread's entry). The text is data, never a format.
class SystemLog {
  public:
    using Sink = std::function<void(std::string_view entry)>;

    // Writes one entry. Default sink: standard error, followed by a line feed.
    static void write(std::string_view entry);

    // Test control: routes every entry to `sink` instead (nullptr restores standard error).
    static void setSink(Sink sink);
};

}  // namespace VornPlatform
