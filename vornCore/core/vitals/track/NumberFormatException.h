#pragma once

#include <exception>

namespace VornCore {

// The failure of reading a text that is not a number where one is required. It carries no
// message: its text form is its kind alone.
class NumberFormatException : public std::exception {
  public:
    const char* what() const noexcept override;
};

}  // namespace VornCore
