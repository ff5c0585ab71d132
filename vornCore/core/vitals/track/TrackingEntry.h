#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VornExport.h"

namespace VornCore {

// One tracking event in memory. A plain mutable object with identity semantics: it is not
// copied, two entries are the same only when they are the same object, and queues share entries
// through std::shared_ptr. An entry belongs to the thread that made it until the engine queues
// it; from then on nothing writes it. A text field is read as a view, valid until that entry's
// text is set again or the entry is freed.
//
// Everywhere else an event is its compressed tracking record, one line of thirteen fields:
//   refId:k:p:c:o:f:g:s:b:cc:oppId:co:tfv^
// separated by ":" and ended by "^", nothing escaped, `t` not written.
class TrackingEntry {
  public:
    TrackingEntry(std::string_view k, std::string_view p, std::string_view c, std::string_view o,
                  std::string_view f, std::string_view g, std::string_view s, std::string_view co,
                  std::string_view oppId, int64_t cc, std::string_view b, int32_t t, std::string_view rid,
                  std::string_view tfv);
    TrackingEntry(const TrackingEntry&) = delete;
    TrackingEntry& operator=(const TrackingEntry&) = delete;

    std::string_view k() const noexcept { return field(kK); }
    void setK(std::string_view v) { setField(kK, v); }
    std::string_view p() const noexcept { return field(kP); }
    void setP(std::string_view v) { setField(kP, v); }
    std::string_view c() const noexcept { return field(kC); }
    void setC(std::string_view v) { setField(kC, v); }
    std::string_view o() const noexcept { return field(kO); }
    void setO(std::string_view v) { setField(kO, v); }
    std::string_view f() const noexcept { return field(kF); }
    void setF(std::string_view v) { setField(kF, v); }
    std::string_view g() const noexcept { return field(kG); }
    void setG(std::string_view v) { setField(kG, v); }
    std::string_view s() const noexcept { return field(kS); }
    void setS(std::string_view v) { setField(kS, v); }
    std::string_view co() const noexcept { return field(kCo); }
    void setCo(std::string_view v) { setField(kCo, v); }
    std::string_view oppId() const noexcept { return field(kOppId); }
    void setOppId(std::string_view v) { setField(kOppId, v); }
    // The client time stamp as the host gave it; 0 when it gave none or no number.
    int64_t cc() const noexcept { return cc_; }
    void setCc(int64_t v);
    std::string_view b() const noexcept { return field(kB); }
    void setB(std::string_view v) { setField(kB, v); }
    // The event's number, given by the engine; not part of the record.
    int32_t t() const noexcept { return t_; }
    void setT(int32_t v) noexcept { t_ = v; }
    std::string_view rid() const noexcept { return field(kRid); }
    void setRid(std::string_view v) { setField(kRid, v); }
    std::string_view tfv() const noexcept { return field(kTfv); }
    void setTfv(std::string_view v) { setField(kTfv, v); }

    // The text field named `key` ("k", "p", "c", "o", "f", "g", "s", "co", "oppId", "b", "rid",
    // "tfv"); any other key, "cc" and "t" included, gives "".
    std::string get(std::string_view key) const;

    // The compressed tracking record of this entry with `refId` in field 0.
    std::string getCompressedEntryWithRefId(std::string_view refId) const;
    // The record with the entry's own `rid` in field 0, without a copy: what the store writes. A
    // view, valid as a field's is.
    std::string_view compressedEntry() const noexcept {
        return std::string_view(text_.get(), starts_[kFieldCount]);
    }

    // Reads the first record of `text` (the text before the first "^", or all of it): null for
    // an absent text or a record of fewer than 12 fields; `tfv` from field 12 when present, else
    // ""; `t` = 1. Host form: a field 9 that is no decimal 64-bit number is logged at error level
    // and gives null.
    static std::shared_ptr<TrackingEntry> getDecompressedEntryWithRefId(
        std::optional<std::string_view> text) noexcept;

    // Core form of the reader: a field 9 that is no number fails with NumberFormatException.
    VORN_CORE_HIDDEN static std::shared_ptr<TrackingEntry> requireDecompressedEntryWithRefId(
        std::optional<std::string_view> text);

  private:
    // The entry's one buffer is its record (with `rid` in field 0): an entry waits in the
    // engine's queue until it is stored, a burst queues many of them, and the store writes the
    // record as it lies. The fields in record order; kCcText is `cc` in decimal.
    enum Field : size_t { kRid, kK, kP, kC, kO, kF, kG, kS, kB, kCcText, kOppId, kCo, kTfv, kFieldCount };
    // Field f spans [starts_[f], starts_[f + 1] - 1): each is followed by its separator, the last
    // by the record's end mark; starts_[kFieldCount] is the record's length.
    std::string_view field(Field f) const noexcept {
        return std::string_view(text_.get() + starts_[f], starts_[f + 1] - 1 - starts_[f]);
    }
    // Replaces one field; throws std::length_error past 4 GB of text.
    void setField(Field f, std::string_view v);

    std::unique_ptr<char[]> text_;
    uint32_t starts_[kFieldCount + 1] = {};
    int64_t cc_;
    int32_t t_;
};

}  // namespace VornCore
