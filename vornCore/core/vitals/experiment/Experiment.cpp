/*
 * Decides which variant of an experiment a player gets and converts the record to and from JSON. A
 * first allocation makes one weighted draw over the variants; a change of definition goes through
 * reallocateVariant, which compares old and new probabilities and moves only as many players as
 * needed. Both check availability first and leave their result in chosenVariant as decimal text,
 * which getChosenVariant reads back. Nothing here locks, so callers sharing a record between
 * threads must serialize access.
 */
#include "core/vitals/experiment/Experiment.h"

#include <functional>
#include <stdexcept>

#include "core/utils/StrictNumbers.h"
#include "core/utils/logger/LogMessage.h"
#include "core/utils/logger/Logger.h"
#include "core/vitals/experiment/ExperimentConstants.h"
#include "core/vitals/experiment/ExperimentJson.h"
#include "core/vitals/experiment/ExperimentRandom.h"
#include "core/vitals/track/TrFilterJson.h"

namespace VornCore {
namespace {

constexpr int32_t kDebug = 3;
constexpr int32_t kInfo = 4;

std::string num(double d) {
    return TrFilterJson::numberText(d);
}

}  // namespace

Experiment::Experiment(std::string name, std::string definitionVersion, std::string choice, int32_t dimension,
                       int32_t android, int32_t ios, std::vector<Variant> variants)
    : expName(std::move(name)),
      version(std::move(definitionVersion)),
      chosenVariant(std::move(choice)),
      gaDim(dimension),
      androidSwitch(android),
      iosSwitch(ios),
      variant(std::move(variants)) {}

Experiment Experiment::copy() const {
    return Experiment(expName, version, chosenVariant, gaDim, androidSwitch, iosSwitch, variant);
}

void Experiment::initWithExp(const Experiment& experiment) {
    expName = experiment.expName;
    version = experiment.version;
    chosenVariant = experiment.chosenVariant;
    gaDim = experiment.gaDim;
    androidSwitch = experiment.androidSwitch;
    iosSwitch = experiment.iosSwitch;
    variant = experiment.variant;
}

bool Experiment::checkAllowed() const noexcept {
    // A version that does not parse as a 32-bit integer passes just as a negative one does; the
    // switch decides only for 0 and above.
    const std::optional<int32_t> v = parseInt32Strict(version);
    if (!v || *v < 0) return true;
    return androidSwitch == 1;
}

int32_t Experiment::getChosenVariant() const noexcept {
    if (!checkAllowed() || chosenVariant.empty()) return ExperimentConstants::EXP_VAR_CONTROL;
    return parseInt32Strict(chosenVariant).value_or(ExperimentConstants::EXP_VAR_CONTROL);
}

int32_t Experiment::allocateVariant() noexcept {
    try {
        if (!checkAllowed()) {
            logMessage(kDebug, "Experiment not allocated: " + expName, tag);
            return ExperimentConstants::EXP_VAR_CONTROL;
        }
        const double r = ExperimentRandom::next();
        int32_t drawn = ExperimentConstants::EXP_VAR_CONTROL;
        double total = 0.0;
        for (const Variant& v : variant) {
            // Probabilities are summed in list order until the total passes the draw. With 0.5 and
            // 0.3 the totals are 0.5 and 0.8: a draw of 0.6 takes the second variant, and a draw
            // of 0.9 passes both and leaves control.
            total += v.prob;
            if (r < total) {
                // The variant's name is recorded here, while reallocateVariant uses the recorded
                // number as a list position, so names have to match positions.
                drawn = v.name;
                break;
            }
        }
        chosenVariant = std::to_string(drawn);
        logMessage(kDebug, "Experiment allocated: " + expName + " " + chosenVariant, tag);
        return drawn;
    } catch (...) {
        // Only an allocation failure of a text can land here; the choice stays as it was.
        return ExperimentConstants::EXP_VAR_CONTROL;
    }
}

int32_t Experiment::reallocateVariant(const Experiment& stored) {
    if (!checkAllowed()) {
        logMessage(kInfo, "Experiment not allocated: " + expName, tag);
        return ExperimentConstants::EXP_VAR_CONTROL;
    }
    // The stored record applies its own availability check, so a player whose old definition was
    // not available counts as control here, whatever its text says.
    const int32_t t = stored.getChosenVariant();
    // The position indexes both lists below, so it must exist in each; a variant dropped from the
    // end of the new list therefore fails here.
    if (t < 0 || static_cast<size_t>(t) >= stored.variant.size() || static_cast<size_t>(t) >= variant.size())
        throw std::out_of_range("Index " + std::to_string(t) + " out of bounds for the variant lists of " +
                                expName);
    const auto position = static_cast<size_t>(t);
    const double pOld = stored.variant[position].prob;
    const double pNew = variant[position].prob;
    const std::string probs = std::to_string(t) + " " + num(pOld) + " " + num(pNew);
    std::string result = std::to_string(t);
    // A variant that had no share cannot have lost one: the player stays (a zero divisor below
    // would otherwise make every draw a move).
    if (pNew >= pOld || pOld <= 0.0) {
        logMessage(kDebug, "Experiment - variant change not required for user: " + probs, tag);
    } else {
        logMessage(kDebug, "Experiment - variant change required for user: " + probs, Logger::tag());
        const double r1 = ExperimentRandom::next();
        // The share that leaves is the relative fall. From 0.5 to 0.3 it is 0.2 / 0.5 = 0.4, so
        // about 40 percent of the variant's players move and the remaining ones make up the new
        // 0.3.
        if (r1 < (pOld - pNew) / pOld) {
            const double r2 = ExperimentRandom::next();
            // The longer list sets the range, and a variant missing from one side counts as 0
            // there, so a newly added variant rises by its full probability.
            const size_t n = std::max(variant.size(), stored.variant.size());
            std::vector<std::pair<size_t, double>> rises;
            double sum = 0.0;
            for (size_t i = 0; i < n; ++i) {
                const double now = i < variant.size() ? variant[i].prob : 0.0;
                const double before = i < stored.variant.size() ? stored.variant[i].prob : 0.0;
                const double d = now - before;
                // Only risers are candidates. The player's present variant fell, so a move cannot
                // land on it again.
                if (d > 0) {
                    rises.emplace_back(i, d);
                    sum += d;
                }
            }
            // Thrown before chosenVariant is written, and it also keeps the division by sum below
            // from meeting a zero.
            if (rises.empty())
                throw std::out_of_range("no variant of " + expName + " rose in probability to move to");
            logMessage(kDebug, "Experiment - sum of diffs: " + num(sum) + " " + num(r2), tag);
            double c = 0.0;
            bool chosen = false;
            for (const auto& [i, d] : rises) {
                // Each rise becomes its share of all rises. Rises of 0.05 and 0.15 have the sum
                // 0.2 and the cumulative values 0.25 and 1.0, so a second draw of 0.4 picks the
                // latter.
                c += d / sum;
                logMessage(kDebug,
                           "Experiment - cumulative value: " + num(d / sum) + " " + num(c) + " " + num(d) +
                               " " + std::to_string(i),
                           tag);
                if (c >= r2) {
                    result = std::to_string(i);
                    logMessage(kDebug, "Experiment - new variant chosen: " + result, tag);
                    chosen = true;
                    break;
                }
            }
            // Rounding can leave the last cumulative value just under 1; a draw above it goes to
            // the last riser.
            if (!chosen) result = std::to_string(rises.back().first);
        }
    }
    // The result stays in a local until this point, so the exceptions above leave the record
    // untouched.
    chosenVariant = result;
    logMessage(kDebug, "Experiment reallocated: " + expName + " " + chosenVariant, Logger::tag());
    return parseInt32Strict(chosenVariant).value_or(ExperimentConstants::EXP_VAR_CONTROL);
}

std::string Experiment::assignVariant(const std::string& v) {
    chosenVariant = v;
    logMessage(kDebug, "Experiment assigned: " + expName + " " + v, tag);
    return v;
}

std::string Experiment::getVarForTracking(int32_t v) {
    return v == 0 ? "control" : "var" + std::to_string(v);
}

bool Experiment::operator==(const Experiment& o) const noexcept {
    return expName == o.expName && version == o.version && chosenVariant == o.chosenVariant &&
           gaDim == o.gaDim && androidSwitch == o.androidSwitch && iosSwitch == o.iosSwitch &&
           variant == o.variant;
}

// Built on std::hash, whose values may differ between library implementations, so the result suits
// in-memory lookup and not storage. The fields are those of operator==, which keeps equal records
// on equal hashes.
size_t Experiment::hashCode() const noexcept {
    size_t h = std::hash<std::string>{}(expName);
    auto mix = [&h](size_t v) { h = h * 31u + v; };
    mix(std::hash<std::string>{}(version));
    mix(std::hash<std::string>{}(chosenVariant));
    mix(std::hash<int32_t>{}(gaDim));
    mix(std::hash<int32_t>{}(androidSwitch));
    mix(std::hash<int32_t>{}(iosSwitch));
    for (const Variant& v : variant) mix(v.hashCode());
    return h;
}

std::string variantListText(const std::vector<Variant>& variants) {
    std::string out = "[";
    for (size_t i = 0; i < variants.size(); ++i) {
        if (i) out += ", ";
        out += variants[i].toString();
    }
    return out + "]";
}

std::string Experiment::toString() const {
    return "Experiment(expName=" + expName + ", version=" + version + ", chosenVariant=" + chosenVariant +
           ", gaDim=" + std::to_string(gaDim) + ", androidSwitch=" + std::to_string(androidSwitch) +
           ", iosSwitch=" + std::to_string(iosSwitch) + ", variant=" + variantListText(variant) + ")";
}

nlohmann::ordered_json Experiment::toJson(bool writeDefaults) const {
    // An ordered_json object keeps insertion order, so the order of these assignments is the order
    // of keys in the text.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["expName"] = expName;
    json["version"] = version;
    json["chosenVariant"] = chosenVariant;
    json["gaDim"] = gaDim;
    json["androidSwitch"] = androidSwitch;
    json["iosSwitch"] = iosSwitch;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Variant& v : variant) list.push_back(v.toJson());
    json["variant"] = std::move(list);
    if (writeDefaults || tag != DEFAULT_TAG) json["tag"] = tag;
    return json;
}

Experiment Experiment::fromJson(const nlohmann::ordered_json& json) {
    constexpr std::string_view kRecord = "Experiment";
    ExperimentJson::checkKeys(
        json, kRecord,
        {"expName", "version", "chosenVariant", "gaDim", "androidSwitch", "iosSwitch", "variant"}, {"tag"});
    const auto& list = ExperimentJson::member(json, "variant");
    if (!list.is_array()) ExperimentJson::fail(kRecord, "variant", "expected an array for");
    std::vector<Variant> variants;
    for (const auto& item : list) variants.push_back(Variant::fromJson(item));
    Experiment e(
        ExperimentJson::text(json, kRecord, "expName"), ExperimentJson::text(json, kRecord, "version"),
        ExperimentJson::text(json, kRecord, "chosenVariant"), ExperimentJson::int32(json, kRecord, "gaDim"),
        ExperimentJson::int32(json, kRecord, "androidSwitch"),
        ExperimentJson::int32(json, kRecord, "iosSwitch"), std::move(variants));
    // The constructor takes no tag, so a missing key leaves the default in place, matching toJson,
    // which by default omits a default tag.
    if (json.contains("tag")) e.tag = ExperimentJson::text(json, kRecord, "tag");
    return e;
}

}  // namespace VornCore
