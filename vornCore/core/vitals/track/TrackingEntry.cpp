/*
 * Keeps an event as its finished record in one buffer, so reading a field is a slice and handing
 * out the whole record needs no assembly. The constructor lays the fields out in record order and
 * notes where each starts; a setter rebuilds the buffer and shifts the later offsets. `cc` is held
 * twice, as a number and as text in the record, and setCc changes both. Reading goes the other
 * way: the record is split, field 9 is parsed, and the pieces pass through the constructor again.
 */
#include "core/vitals/track/TrackingEntry.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/utils/BoundaryGuard.h"
#include "core/vitals/track/NumberFormatException.h"
#include "core/vitals/track/TrackConstants.h"

namespace VornCore {
namespace {

// A record that ends at `co`, field 11, is still readable.
constexpr size_t kMinReadFields = 12;
constexpr size_t kTfvField = 12;

// Splits at every `sep`, keeping empty pieces (a trailing separator gives a trailing "").
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char sep) {
    // The pieces are views into `text` and live no longer than it does. Empty text gives one empty
    // piece.
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A base-10 signed 64-bit number: an optional "+" or "-", then at least one digit and nothing
// else, within range.
int64_t parseLongStrict(std::string_view field) {
    std::string_view digits = field;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // Rejects "" and a lone sign, which also makes `field.front()` below valid.
    if (digits.empty()) throw NumberFormatException();
    for (char ch : digits)
        if (ch < '0' || ch > '9') throw NumberFormatException();
    // from_chars takes a leading "-" but no "+".
    std::string_view number = field.front() == '+' ? digits : field;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) throw NumberFormatException();
    return value;
}

}  // namespace

TrackingEntry::TrackingEntry(std::string_view k, std::string_view p, std::string_view c, std::string_view o,
                             std::string_view f, std::string_view g, std::string_view s, std::string_view co,
                             std::string_view oppId, int64_t cc, std::string_view b, int32_t t,
                             std::string_view rid, std::string_view tfv)
    : cc_(cc), t_(t) {
    char ccText[24];
    const auto ccEnd = std::to_chars(ccText, ccText + sizeof ccText, cc).ptr;
    const std::string_view fields[kFieldCount] = {
        rid,   k,  p,  c, o, f, g, s, b, std::string_view(ccText, static_cast<size_t>(ccEnd - ccText)),
        oppId, co, tfv};
    size_t total = kFieldCount;  // a separator after each field, the end mark after the last
    for (std::string_view field : fields) total += field.size();
    // Offsets are 32-bit, so the length is checked before any is narrowed.
    if (total > std::numeric_limits<uint32_t>::max()) throw std::length_error("tracking entry too long");
    text_ = std::make_unique_for_overwrite<char[]>(total);
    char* out = text_.get();
    for (size_t i = 0; i < kFieldCount; ++i) {
        starts_[i] = static_cast<uint32_t>(out - text_.get());
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!fields[i].empty()) std::memcpy(out, fields[i].data(), fields[i].size());
        out += fields[i].size();
        *out++ = i + 1 < kFieldCount ? TrackConstants::trackFieldSeparator[0]
                                     : TrackConstants::trackingSeparator[0];
    }
    starts_[kFieldCount] = static_cast<uint32_t>(total);
}

void TrackingEntry::setCc(int64_t v) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    // The text goes first: if setField throws, `cc_` still matches the record.
    setField(kCcText, std::string_view(text, static_cast<size_t>(end - text)));
    cc_ = v;
}

void TrackingEntry::setField(Field f, std::string_view v) {
    const std::string_view old = field(f);
    const size_t total = starts_[kFieldCount];
    const size_t newTotal = total - old.size() + v.size();
    if (newTotal > std::numeric_limits<uint32_t>::max()) throw std::length_error("tracking entry too long");
    // The old buffer stays alive until the copying is done, so `v` may point into this entry's own
    // text.
    auto text = std::make_unique_for_overwrite<char[]>(newTotal);
    const size_t begin = starts_[f];
    if (begin) std::memcpy(text.get(), text_.get(), begin);
    if (!v.empty()) std::memcpy(text.get() + begin, v.data(), v.size());
    const size_t rest = total - begin - old.size();  // from the field's separator on
    std::memcpy(text.get() + begin + v.size(), text_.get() + begin + old.size(), rest);
    text_ = std::move(text);
    // Starts up to `f` stay as they are. With rid "r1" and k changed from "ab" to "abcd", the
    // start of p goes from 6 to 8.
    for (size_t i = f + 1; i <= kFieldCount; ++i)
        starts_[i] = static_cast<uint32_t>(starts_[i] - old.size() + v.size());
}

std::string TrackingEntry::get(std::string_view key) const {
    static constexpr std::pair<std::string_view, Field> kNames[] = {
        {"k", kK}, {"p", kP},   {"c", kC},         {"o", kO}, {"f", kF},     {"g", kG},
        {"s", kS}, {"co", kCo}, {"oppId", kOppId}, {"b", kB}, {"rid", kRid}, {"tfv", kTfv}};
    for (const auto& [name, f] : kNames) {
        if (key == name) return std::string(field(f));
    }
    return "";
}

// Cuts the record at the separator that closes field 0 and puts `refId` in front: with rid "r1", k
// starts at 3 and the cut is at 2.
std::string TrackingEntry::getCompressedEntryWithRefId(std::string_view refId) const {
    // Everything after field 0 is the same whatever stands in it.
    const std::string_view rest = compressedEntry().substr(starts_[kK] - 1);
    std::string out;
    out.reserve(refId.size() + rest.size());
    out.append(refId);
    out.append(rest);
    return out;
}

std::shared_ptr<TrackingEntry> TrackingEntry::requireDecompressedEntryWithRefId(
    std::optional<std::string_view> text) {
    if (!text) return nullptr;
    std::string_view record = *text;
    if (size_t end = record.find(TrackConstants::trackingSeparator[0]); end != std::string_view::npos) {
        record = record.substr(0, end);
    }
    auto fields = splitKeepingEmpty(record, TrackConstants::trackFieldSeparator[0]);
    if (fields.size() < kMinReadFields) return nullptr;
    int64_t cc = parseLongStrict(fields[9]);
    const std::string_view tfv = fields.size() > kTfvField ? fields[kTfvField] : std::string_view();
    // The constructor's order is not the record's: `co` (11) comes before `oppId` (10), and `b`
    // (8) after `cc`. It copies the pieces, so the entry does not depend on `text`. `cc` is
    // written anew from the number, so "+7" or "007" becomes "7".
    return std::make_shared<TrackingEntry>(fields[1], fields[2], fields[3], fields[4], fields[5], fields[6],
                                           fields[7], fields[11], fields[10], cc, fields[8], 1, fields[0],
                                           tfv);
}

std::shared_ptr<TrackingEntry> TrackingEntry::getDecompressedEntryWithRefId(
    std::optional<std::string_view> text) noexcept {
    // An exception leaving a noexcept function ends the program, so the throwing reader runs
    // inside the guard, with null as the fallback.
    return guardBoundary("vorn.track", "getDecompressedEntryWithRefId", std::shared_ptr<TrackingEntry>(),
                         [&] { return requireDecompressedEntryWithRefId(text); });
}

}  // namespace VornCore
