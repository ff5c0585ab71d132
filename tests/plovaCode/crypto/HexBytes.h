#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Bytes from hexadecimal text, for writing test vectors as they are published.
inline std::string hexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}
