#pragma once

#include <string>

namespace VornTest {

// The whole content of a file as bytes ("" when it cannot be read).
std::string readFile(const std::string& path);
// Replaces the file at `path` with `bytes`, creating missing directories; throws
// std::runtime_error when it cannot be written.
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace VornTest
