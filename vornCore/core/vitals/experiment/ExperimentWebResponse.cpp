/*
 * Turns the experiment worker's JSON reply into a typed record and back. decode has
 * BaseWebResponse read the shared fields, then checks ts itself, and builds the record only when
 * both succeed, so a caller never gets a half-read reply. Equality and hash both combine reply_
 * with ts_ and have to stay in step.
 */
#include "core/vitals/experiment/ExperimentWebResponse.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/utils/JavaHash.h"
#include "foundation/NoDestructor.h"

namespace VornCore {
namespace {

VornPlatform::NoDestructor<const std::string> kSerialName(
    "vornCore.core.vitals.experiment.ExperimentWebResponse");

}  // namespace

ExperimentWebResponse::ExperimentWebResponse(bool s, std::string c, std::string a, Data d, int64_t ts)
    : reply_(s, std::move(c), std::move(a), std::move(d)), ts_(ts) {}

ExperimentWebResponse ExperimentWebResponse::decode(const std::string& json) {
    const auto root = nlohmann::ordered_json::parse(json);  // fails with the parser's error
    BaseWebResponse base = BaseWebResponse::fromObject(root, *kSerialName);
    auto it = root.find("ts");
    if (it == root.end())
        throw std::invalid_argument("Field 'ts' is required for type with serial name '" + *kSerialName +
                                    "', but it was missing");
    // An integer literal within int64; a fraction, a text or a number beyond int64 is refused.
    if (!it->is_number_integer() ||
        (it->is_number_unsigned() &&
         it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
        throw std::invalid_argument("Unexpected JSON value at key 'ts': expected a 64-bit integer");
    // The bound above matters here: 9223372036854775808 also counts as an integer, and would turn
    // negative in this conversion.
    return ExperimentWebResponse(std::move(base), it->get<int64_t>());
}

std::string ExperimentWebResponse::toJson() const {
    auto out = nlohmann::ordered_json::parse(reply_.toJson());
    // ordered_json keeps insertion order, so ts comes last.
    out["ts"] = ts_;
    return out.dump();
}

bool ExperimentWebResponse::operator==(const ExperimentWebResponse& other) const {
    return ts_ == other.ts_ && reply_ == other.reply_;
}

int32_t ExperimentWebResponse::hashCode() const {
    // Unsigned, so that overflow wraps as in Java instead of being undefined. A reply hash of 2
    // and a ts of 5 give 31 * 2 + 5 = 67.
    uint32_t h = static_cast<uint32_t>(reply_.hashCode());
    h = 31 * h + static_cast<uint32_t>(javaLongHash(ts_));
    return static_cast<int32_t>(h);
}

std::string ExperimentWebResponse::toString() const {
    return std::string("ExperimentWebResponse(s=") + (s() ? "true" : "false") + ", c=" + c() + ", a=" + a() +
           ", d=" + BaseWebResponse::dataText(d()) + ", ts=" + std::to_string(ts_) + ")";
}

}  // namespace VornCore
