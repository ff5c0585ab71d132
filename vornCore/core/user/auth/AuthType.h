#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "VornExport.h"

namespace VornCore {

// The sign-in kinds. The host's index of a kind is its ordinal (Facebook 0, Apple 1); its name is
// also its text form.
class VORN_CORE_API AuthType {
  public:
    enum Value : int32_t { Facebook = 0, Apple = 1 };

    constexpr AuthType(Value value) noexcept : value_(value) {}  // NOLINT: an entry converts

    static constexpr AuthType facebook() noexcept { return Facebook; }
    static constexpr AuthType apple() noexcept { return Apple; }
    // Both entries in ordinal order.
    static constexpr std::array<AuthType, 2> entries() noexcept { return {Facebook, Apple}; }
    static constexpr std::array<AuthType, 2> values() noexcept { return entries(); }

    constexpr Value value() const noexcept { return value_; }
    constexpr int32_t ordinal() const noexcept { return value_; }
    // "Facebook" or "Apple".
    std::string name() const;
    std::string toString() const { return name(); }

    constexpr bool operator==(const AuthType& other) const noexcept = default;
    constexpr bool operator<(const AuthType& other) const noexcept { return value_ < other.value_; }

  private:
    Value value_;
};

}  // namespace VornCore

template <>
struct std::hash<VornCore::AuthType> {
    std::size_t operator()(const VornCore::AuthType& type) const noexcept {
        return static_cast<std::size_t>(type.ordinal());
    }
};
