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
// it; from then on nothing writes it.
//
// Everywhere else an event is its compressed tracking record, one line of thirteen fields:
//   refId:k:p:c:o:f:g:s:b:cc:oppId:co:tfv^
// separated by ":" and ended by "^", nothing escaped, `t` not written.
class TrackingEntry {
  public:
    TrackingEntry(std::string k, std::string p, std::string c, std::string o, std::string f, std::string g,
                  std::string s, std::string co, std::string oppId, int64_t cc, std::string b, int32_t t,
                  std::string rid, std::string tfv);
    TrackingEntry(const TrackingEntry&) = delete;
    TrackingEntry& operator=(const TrackingEntry&) = delete;

    const std::string& k() const noexcept { return k_; }
    void setK(std::string v) noexcept { k_ = std::move(v); }
    const std::string& p() const noexcept { return p_; }
    void setP(std::string v) noexcept { p_ = std::move(v); }
    const std::string& c() const noexcept { return c_; }
    void setC(std::string v) noexcept { c_ = std::move(v); }
    const std::string& o() const noexcept { return o_; }
    void setO(std::string v) noexcept { o_ = std::move(v); }
    const std::string& f() const noexcept { return f_; }
    void setF(std::string v) noexcept { f_ = std::move(v); }
    const std::string& g() const noexcept { return g_; }
    void setG(std::string v) noexcept { g_ = std::move(v); }
    const std::string& s() const noexcept { return s_; }
    void setS(std::string v) noexcept { s_ = std::move(v); }
    const std::string& co() const noexcept { return co_; }
    void setCo(std::string v) noexcept { co_ = std::move(v); }
    const std::string& oppId() const noexcept { return oppId_; }
    void setOppId(std::string v) noexcept { oppId_ = std::move(v); }
    // The client time stamp as the host gave it; 0 when it gave none or no number.
    int64_t cc() const noexcept { return cc_; }
    void setCc(int64_t v) noexcept { cc_ = v; }
    const std::string& b() const noexcept { return b_; }
    void setB(std::string v) noexcept { b_ = std::move(v); }
    // The event's number, given by the engine; not part of the record.
    int32_t t() const noexcept { return t_; }
    void setT(int32_t v) noexcept { t_ = v; }
    const std::string& rid() const noexcept { return rid_; }
    void setRid(std::string v) noexcept { rid_ = std::move(v); }
    const std::string& tfv() const noexcept { return tfv_; }
    void setTfv(std::string v) noexcept { tfv_ = std::move(v); }

    // The text field named `key` ("k", "p", "c", "o", "f", "g", "s", "co", "oppId", "b", "rid",
    // "tfv"); any other key, "cc" and "t" included, gives "".
    std::string get(std::string_view key) const;

    // The compressed tracking record of this entry with `refId` in field 0.
    std::string getCompressedEntryWithRefId(std::string_view refId) const;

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
    std::string k_, p_, c_, o_, f_, g_, s_, co_, oppId_;
    int64_t cc_;
    std::string b_;
    int32_t t_;
    std::string rid_, tfv_;
};

}  // namespace VornCore
