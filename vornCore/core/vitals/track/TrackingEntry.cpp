#include "core/vitals/track/TrackingEntry.h"

#include <charconv>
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

TrackingEntry::TrackingEntry(std::string k, std::string p, std::string c, std::string o, std::string f,
                             std::string g, std::string s, std::string co, std::string oppId, int64_t cc,
                             std::string b, int32_t t, std::string rid, std::string tfv)
    : k_(std::move(k)),
      p_(std::move(p)),
      c_(std::move(c)),
      o_(std::move(o)),
      f_(std::move(f)),
      g_(std::move(g)),
      s_(std::move(s)),
      co_(std::move(co)),
      oppId_(std::move(oppId)),
      cc_(cc),
      b_(std::move(b)),
      t_(t),
      rid_(std::move(rid)),
      tfv_(std::move(tfv)) {}

std::string TrackingEntry::get(std::string_view key) const {
    if (key == "k") return k_;
    if (key == "p") return p_;
    if (key == "c") return c_;
    if (key == "o") return o_;
    if (key == "f") return f_;
    if (key == "g") return g_;
    if (key == "s") return s_;
    if (key == "co") return co_;
    if (key == "oppId") return oppId_;
    if (key == "b") return b_;
    if (key == "rid") return rid_;
    if (key == "tfv") return tfv_;
    return "";
}

std::string TrackingEntry::getCompressedEntryWithRefId(std::string_view refId) const {
    const char sep = TrackConstants::trackFieldSeparator[0];
    std::string out;
    out.reserve(refId.size() + k_.size() + p_.size() + c_.size() + o_.size() + f_.size() + g_.size() +
                s_.size() + b_.size() + oppId_.size() + co_.size() + tfv_.size() + 34);
    out.append(refId);
    for (const std::string* field : {&k_, &p_, &c_, &o_, &f_, &g_, &s_, &b_}) {
        out.push_back(sep);
        out.append(*field);
    }
    out.push_back(sep);
    out.append(std::to_string(cc_));
    for (const std::string* field : {&oppId_, &co_, &tfv_}) {
        out.push_back(sep);
        out.append(*field);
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
    std::string tfv = fields.size() > kTfvField ? std::string(fields[kTfvField]) : std::string();
    return std::make_shared<TrackingEntry>(
        std::string(fields[1]), std::string(fields[2]), std::string(fields[3]), std::string(fields[4]),
        std::string(fields[5]), std::string(fields[6]), std::string(fields[7]), std::string(fields[11]),
        std::string(fields[10]), cc, std::string(fields[8]), 1, std::string(fields[0]), std::move(tfv));
}

std::shared_ptr<TrackingEntry> TrackingEntry::getDecompressedEntryWithRefId(
    std::optional<std::string_view> text) noexcept {
    return guardBoundary("vorn.track", "getDecompressedEntryWithRefId", std::shared_ptr<TrackingEntry>(),
                         [&] { return requireDecompressedEntryWithRefId(text); });
}

}  // namespace VornCore
