#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "VornExport.h"
#include "core/vitals/experiment/Variant.h"

namespace VornCore {

// One experiment as known for this player: the definition (version, switches, variants) and the
// player's chosen variant. A plain mutable value; the manager's maps own their records.
//
// A version that reads as a negative integer marks a pinned experiment, which is always available;
// otherwise the experiment is available when androidSwitch is 1. The chosen variant is decimal
// text; empty or non-numeric text reads as the control variant.
class Experiment {
  public:
    static constexpr const char* DEFAULT_TAG = "vorn.Experiment";

    Experiment() = default;
    Experiment(std::string expName, std::string version, std::string chosenVariant, int32_t gaDim,
               int32_t androidSwitch, int32_t iosSwitch, std::vector<Variant> variant);

    // A new record with the same seven fields and the default tag.
    Experiment copy() const;
    // Takes over the seven fields of `experiment`; the tag stays.
    void initWithExp(const Experiment& experiment);

    bool checkAllowed() const noexcept;
    bool isAvailable() const noexcept { return checkAllowed(); }
    // The chosen variant as a number: control when not available, empty or not a 32-bit integer.
    // Not compared with the variant list.
    int32_t getChosenVariant() const noexcept;

    // Draws a variant (one draw) and records it; control without touching the choice when the
    // experiment is not available.
    int32_t allocateVariant() noexcept;
    // Moves the player from `stored` (the same experiment at another version) with the least
    // movement: stays when the stored variant's probability did not fall, else leaves it with the
    // relative fall and lands in proportion to the rises. Records and returns the result; control
    // without touching the choice when this record is not available. Fails with
    // std::out_of_range, the choice unchanged, when the stored choice is no position of either
    // list or a move is drawn and no probability rose.
    VORN_CORE_HIDDEN int32_t reallocateVariant(const Experiment& stored);
    // Records a variant the server assigned, unchecked.
    std::string assignVariant(const std::string& variant);
    // "control" for 0, else "var" + the number.
    static std::string getVarForTracking(int32_t variant);
    const std::string& getExperimentVersion() const noexcept { return version; }

    // Equality and hash cover the seven constructor fields, not the tag.
    bool operator==(const Experiment& other) const noexcept;
    size_t hashCode() const noexcept;
    // "Experiment(expName=a, version=1, chosenVariant=0, gaDim=0, androidSwitch=1, iosSwitch=1,
    // variant=[Variant(name=0, prob=0.5), ...])".
    std::string toString() const;

    // The record's JSON object, keys in field order; "tag" only when it is not the default or
    // `writeDefaults` is set.
    VORN_CORE_HIDDEN nlohmann::ordered_json toJson(bool writeDefaults = false) const;
    // Every key but "tag" required, no other key. Fails with std::invalid_argument.
    VORN_CORE_HIDDEN static Experiment fromJson(const nlohmann::ordered_json& json);

    std::string expName;
    std::string version;
    std::string chosenVariant;
    int32_t gaDim = 0;
    int32_t androidSwitch = 0;
    int32_t iosSwitch = 0;
    std::vector<Variant> variant;
    std::string tag = DEFAULT_TAG;
};

// "[a, b]" of the records' text forms.
std::string variantListText(const std::vector<Variant>& variants);

}  // namespace VornCore
