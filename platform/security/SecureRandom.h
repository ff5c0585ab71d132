#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace VornPlatform {

// The platform's secure random generator.
class SecureRandom {
  public:
    static constexpr int kSuccess = 0;
    static constexpr int kFailure = -1;

    // Fills `bytes` with `count` random bytes from the operating system; kSuccess, or kFailure
    // when the generator failed (the bytes are then unspecified).
    static int copyBytes(std::size_t count, uint8_t* bytes);

    // Test control: every byte comes from `source` (nullopt from it makes the call fail); an empty
    // function restores the operating system's generator.
    static void setSource(std::function<std::optional<uint8_t>()> source);
    // Test control: the number of copyBytes calls so far.
    static long callCount();
};

}  // namespace VornPlatform
