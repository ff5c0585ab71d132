#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "VornExport.h"
#include "client/IAppleCallbacks.h"
#include "client/IFacebookCallbacks.h"

namespace VornCore {

// The sink the host hands in for one sign-in kind: a closed family of two records, each holding
// the sink of its kind. A null sink is allowed and works as no sink (results reach nobody).
class VORN_CORE_API AuthCallbacks {
  public:
    struct Facebook {
        std::shared_ptr<IFacebookCallbacks> callback;
    };
    struct Apple {
        std::shared_ptr<IAppleCallbacks> callback;
    };

    AuthCallbacks(Facebook facebook) noexcept : value_(std::move(facebook)) {}  // NOLINT: a record converts
    AuthCallbacks(Apple apple) noexcept : value_(std::move(apple)) {}           // NOLINT

    // The record of that kind, or null when this is the other kind.
    const Facebook* asFacebook() const noexcept { return std::get_if<Facebook>(&value_); }
    const Apple* asApple() const noexcept { return std::get_if<Apple>(&value_); }

    // Same kind and the same sink object.
    bool operator==(const AuthCallbacks& other) const noexcept;
    // The sink's hash (its identity).
    std::size_t hash() const noexcept;
    // "Facebook(callback=<sink>)" or "Apple(callback=<sink>)", the sink as its address ("null"
    // when there is none).
    std::string toString() const;

  private:
    std::variant<Facebook, Apple> value_;
};

}  // namespace VornCore
