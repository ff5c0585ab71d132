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

constexpr size_t kMinReadFields = 12;
constexpr size_t kTfvField = 12;

// Splits at every `sep`, keeping empty pieces (a trailing separator gives a trailing "").
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char sep) {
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
    const std::string_view fields[kFieldCount] = {k, p, c, o, f, g, s, co, oppId, b, rid, tfv};
    size_t total = 0;
    for (std::string_view field : fields) total += field.size();
    if (total > std::numeric_limits<uint32_t>::max()) throw std::length_error("tracking entry too long");
    text_ = std::make_unique_for_overwrite<char[]>(total);
    uint32_t end = 0;
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (!fields[i].empty()) std::memcpy(text_.get() + end, fields[i].data(), fields[i].size());
        end += static_cast<uint32_t>(fields[i].size());
        ends_[i] = end;
    }
}

void TrackingEntry::setField(Field f, std::string_view v) {
    const std::string_view old = field(f);
    const size_t total = ends_[kFieldCount - 1];
    const size_t newTotal = total - old.size() + v.size();
    if (newTotal > std::numeric_limits<uint32_t>::max()) throw std::length_error("tracking entry too long");
    auto text = std::make_unique_for_overwrite<char[]>(newTotal);
    const size_t begin = static_cast<size_t>(old.data() - text_.get());
    if (begin) std::memcpy(text.get(), text_.get(), begin);
    if (!v.empty()) std::memcpy(text.get() + begin, v.data(), v.size());
    const size_t rest = total - begin - old.size();
    if (rest) std::memcpy(text.get() + begin + v.size(), old.data() + old.size(), rest);
    text_ = std::move(text);
    for (size_t i = f; i < kFieldCount; ++i)
        ends_[i] = static_cast<uint32_t>(ends_[i] - old.size() + v.size());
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

std::string TrackingEntry::getCompressedEntryWithRefId(std::string_view refId) const {
    const char sep = TrackConstants::trackFieldSeparator[0];
    std::string out;
    out.reserve(refId.size() + ends_[kFieldCount - 1] + 34);
    out.append(refId);
    for (Field f : {kK, kP, kC, kO, kF, kG, kS, kB}) {
        out.push_back(sep);
        out.append(field(f));
    }
    out.push_back(sep);
    out.append(std::to_string(cc_));
    for (Field f : {kOppId, kCo, kTfv}) {
        out.push_back(sep);
        out.append(field(f));
    }
    out.append(TrackConstants::trackingSeparator);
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
    return std::make_shared<TrackingEntry>(fields[1], fields[2], fields[3], fields[4], fields[5], fields[6],
                                           fields[7], fields[11], fields[10], cc, fields[8], 1, fields[0],
                                           tfv);
}

std::shared_ptr<TrackingEntry> TrackingEntry::getDecompressedEntryWithRefId(
    std::optional<std::string_view> text) noexcept {
    return guardBoundary("vorn.track", "getDecompressedEntryWithRefId", std::shared_ptr<TrackingEntry>(),
                         [&] { return requireDecompressedEntryWithRefId(text); });
}

}  // namespace VornCore
