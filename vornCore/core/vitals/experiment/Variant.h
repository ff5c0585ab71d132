#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "VornExport.h"

namespace VornCore {

// One variant of an experiment: its number and the share of players it should receive.
class Variant {
  public:
    Variant() = default;
    Variant(int32_t variantName, double variantProb) noexcept : name(variantName), prob(variantProb) {}

    int32_t getVariantName() const noexcept { return name; }
    double getVariantProb() const noexcept { return prob; }

    bool operator==(const Variant& other) const noexcept { return name == other.name && prob == other.prob; }
    size_t hashCode() const noexcept;
    // "Variant(name=1, prob=0.5)".
    std::string toString() const;

    // {"name":<int>,"prob":<number>}.
    VORN_CORE_HIDDEN nlohmann::ordered_json toJson() const;
    // Both keys required, no other key; "name" a 32-bit integer, "prob" a finite number (a text
    // holding one is taken as written). Fails with std::invalid_argument otherwise.
    VORN_CORE_HIDDEN static Variant fromJson(const nlohmann::ordered_json& json);

    int32_t name = 0;
    double prob = 0.0;
};

}  // namespace VornCore
