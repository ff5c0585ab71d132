#pragma once

#include <stdexcept>
#include <string>

namespace VornPlatform {

// A message that the standard codec cannot decode (truncated, an unknown type tag, a size past
// the end, nesting too deep, bytes left over). The text says what and at which offset.
class CodecError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace VornPlatform
