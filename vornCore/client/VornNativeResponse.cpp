/*
 * Holds the response record's construction, JSON conversion, equality and hash. Data given to the
 * constructor, copy() or setD() passes through asObject(), so the writers can count on an object.
 * sameJson() and jsonHash() both reduce numbers with canonical(), which keeps equal records
 * hashing equal; a change to one needs the matching change in the other. toJsonString() leaves out
 * an empty d while toJsonObject() writes it, and the deserializer reads both forms back to the
 * same record.
 */
#include "client/VornNativeResponse.h"

#include <bit>
#include <cmath>

#include "core/utils/BoundaryGuard.h"
#include "core/utils/JavaHash.h"
#include "core/utils/logger/ModuleLogger.h"

namespace VornCore {
namespace {

constexpr ModuleLogger kLog{"vorn"};
using Json = VornNativeResponse::Json;

// A JSON number in one canonical form, so that equal numbers (1, 1u and 1.0) compare and hash
// alike: a whole number that fits 64 bits is kept as its integer, anything else as a double.
struct CanonicalNumber {
    // The sign is kept apart from the bits because -1 and 18446744073709551615 have the same
    // 64-bit pattern and must not compare equal.
    enum class Kind { Negative, NonNegative, Fraction } kind;
    uint64_t bits;  // the integer's two's-complement bits, or the double's bits

    bool operator==(const CanonicalNumber&) const = default;
};

CanonicalNumber canonical(const Json& n) {
    using K = CanonicalNumber::Kind;
    // Must come before the is_number_integer() test, which is true for unsigned values as well;
    // reading a value above the int64_t maximum as signed would turn it negative.
    if (n.is_number_unsigned()) return {K::NonNegative, n.get<uint64_t>()};
    if (n.is_number_integer()) {
        const auto v = n.get<int64_t>();
        return {v < 0 ? K::Negative : K::NonNegative, static_cast<uint64_t>(v)};
    }
    const double d = n.get<double>();
    // Only finite whole doubles can become integers: 1.0 turns into NonNegative 1, and -0.0 into
    // NonNegative 0 because -0.0 >= 0 holds. 0.5, NaN and the infinities fall through to Fraction.
    if (std::isfinite(d) && std::trunc(d) == d) {
        // The bound is 2^64 and is excluded, since converting a double outside the target's range
        // is undefined. The lower bound on the next line is -2^63, which int64_t can hold, so it
        // is included.
        if (d >= 0 && d < 18446744073709551616.0) return {K::NonNegative, static_cast<uint64_t>(d)};
        if (d < 0 && d >= -9223372036854775808.0)
            return {K::Negative, static_cast<uint64_t>(static_cast<int64_t>(d))};
    }
    // Compared by bit pattern, so a NaN equals a NaN with the same bits, unlike with the == of
    // doubles. Whole numbers too large for 64 bits, such as 1e20, end here too.
    return {K::Fraction, std::bit_cast<uint64_t>(d)};
}

// Equality of JSON values in which the order of an object's keys does not count.
bool sameJson(const Json& a, const Json& b) {
    // Has to precede the type check: 1 and 1.0 have different JSON types but count as equal.
    if (a.is_number() && b.is_number()) return canonical(a) == canonical(b);
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        // With equal sizes and unique keys, finding each key of a in b proves that the key sets
        // match, so b needs no second pass.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !sameJson(it.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i])) return false;
        return true;
    }
    // Reached by values such as strings, booleans and null, which have no key order or number form
    // to level out.
    return a == b;
}

// A hash that agrees with sameJson, by the Java collection rules: an object sums key ^ value over
// its entries (so order does not count), an array folds 31 * h + element.
uint32_t jsonHash(const Json& v) {
    switch (v.type()) {
        case Json::value_t::object: {
            // Unsigned, so the sum wraps on overflow instead of being undefined; addition gives
            // the same total in any key order.
            uint32_t h = 0;
            for (auto it = v.begin(); it != v.end(); ++it)
                h += static_cast<uint32_t>(javaStringHash(it.key())) ^ jsonHash(it.value());
            return h;
        }
        case Json::value_t::array: {
            // Starting at 1 separates an empty array (1) from an empty object or null (0); [null]
            // gives 31 * 1 + 0 = 31.
            uint32_t h = 1;
            for (const auto& e : v) h = 31 * h + jsonHash(e);
            return h;
        }
        case Json::value_t::string:
            return static_cast<uint32_t>(javaStringHash(v.get_ref<const std::string&>()));
        case Json::value_t::boolean:
            return static_cast<uint32_t>(javaBooleanHash(v.get<bool>()));
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            // Hashes the canonical form, so 1 and 1.0 both go through javaLongHash. The kind is
            // left out of integer hashes: -1 and 18446744073709551615 collide, which is allowed
            // for unequal values.
            const CanonicalNumber n = canonical(v);
            return static_cast<uint32_t>(n.kind == CanonicalNumber::Kind::Fraction
                                             ? javaDoubleHash(std::bit_cast<double>(n.bits))
                                             : javaLongHash(static_cast<int64_t>(n.bits)));
        }
        default:
            return 0;
    }
}

std::string compact(const Json& v) {
    // -1 asks for one line without indentation and false keeps non-ASCII characters unescaped. The
    // replace handler matters because the default one throws on invalid UTF-8.
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The object form every record keeps: null is the empty object, any other non-object is refused.
Json asObject(Json d) {
    if (d.is_object()) return d;
    if (!d.is_null()) {
        kLog.error("VornNativeResponse: d must be a JSON object, not " + std::string(d.type_name()) +
                   "; the empty object is used");
    }
    return Json::object();
}

}  // namespace

VornNativeResponse::VornNativeResponse(bool s, Json d) noexcept : s_(s) {
    // If the conversion throws, d_ keeps the empty object from its member initialiser and s_ is
    // already set.
    guardBoundary(kLog.tag(), "VornNativeResponse", [&] { d_ = asObject(std::move(d)); });
}

void VornNativeResponse::setD(Json d) noexcept {
    guardBoundary(kLog.tag(), "VornNativeResponse.setD", [&] { d_ = asObject(std::move(d)); });
}

VornNativeResponse VornNativeResponse::copy(std::optional<bool> s, std::optional<Json> d) const noexcept {
    // A d that is given but holds JSON null is not the same as an absent one: the constructor
    // turns it into the empty object, while nullopt keeps this record's data.
    return guardBoundary(kLog.tag(), "VornNativeResponse.copy", VornNativeResponse(),
                         [&] { return VornNativeResponse(s.value_or(s_), d ? std::move(*d) : d_); });
}

std::string VornNativeResponse::toJsonString() const noexcept {
    return guardBoundary(kLog.tag(), "VornNativeResponse.toJsonString", std::string(), [&] {
        std::string out = s_ ? "{\"s\":true" : "{\"s\":false";
        if (!d_.empty()) {
            out += ",\"d\":";
            out += compact(d_);
        }
        out += '}';
        return out;
    });
}

VornNativeResponse::Json VornNativeResponse::toJsonObject() const noexcept {
    return guardBoundary(kLog.tag(), "VornNativeResponse.toJsonObject", Json::object(), [&] {
        Json out = Json::object();
        out["s"] = s_;
        out["d"] = d_;
        return out;
    });
}

bool VornNativeResponse::operator==(const VornNativeResponse& other) const noexcept {
    return s_ == other.s_ && guardBoundary(kLog.tag(), "VornNativeResponse.equals", false,
                                           [&] { return sameJson(d_, other.d_); });
}

int32_t VornNativeResponse::hash() const noexcept {
    // For s true and d {"a":true} this is 31 * 1231 + (97 ^ 1231) = 38161 + 1198 = 39359. Unsigned
    // arithmetic makes overflow wrap.
    const uint32_t h = 31u * static_cast<uint32_t>(javaBooleanHash(s_)) + jsonHash(d_);
    return static_cast<int32_t>(h);
}

std::string VornNativeResponse::toString() const noexcept {
    return guardBoundary(kLog.tag(), "VornNativeResponse.toString", std::string(), [&] {
        return std::string("VornNativeResponse(s=") + (s_ ? "true" : "false") + ", d=" + compact(d_) + ")";
    });
}

VornNativeResponse::Json VornNativeResponse::Serializer::serialize(
    const VornNativeResponse& value) const noexcept {
    return value.toJsonObject();
}

std::optional<VornNativeResponse> VornNativeResponse::Serializer::deserialize(
    const Json& json) const noexcept {
    return guardBoundary(kLog.tag(), "VornNativeResponse.deserialize", std::optional<VornNativeResponse>(),
                         [&]() -> std::optional<VornNativeResponse> {
                             if (!json.is_object()) return std::nullopt;
                             bool s = true;
                             Json d = Json::object();
                             if (auto it = json.find("s"); it != json.end()) {
                                 // Defaults stand in for absent keys only. A key with the wrong
                                 // type rejects the whole value, so {"d":null} gives nullopt
                                 // although the constructor accepts null. Other keys are ignored.
                                 if (!it->is_boolean()) return std::nullopt;
                                 s = it->get<bool>();
                             }
                             if (auto it = json.find("d"); it != json.end()) {
                                 if (!it->is_object()) return std::nullopt;
                                 d = *it;
                             }
                             return VornNativeResponse(s, std::move(d));
                         });
}

}  // namespace VornCore
