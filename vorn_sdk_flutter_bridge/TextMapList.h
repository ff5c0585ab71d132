#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/utils/TextMapView.h"

namespace VornFlutterBridge {

// A list of text maps whose texts lie in what the list was read from (a call's message, or a
// decoded value): every map's entries in one vector, map after map, and a view of each map over
// its part. A list of 100 events thus costs a few allocations, none per map, and no text copy;
// the core copies each text once, into its tracking entry.
//
// Valid only as long as what it was read from. Move-only: the views point into its own entries.
class TextMapList {
  public:
    using Entry = VornCore::TextMapView::value_type;

    TextMapList() = default;
    // `entries` holds the maps one after the other; `ends[i]` is where map i's entries end.
    TextMapList(std::vector<Entry> entries, const std::vector<size_t>& ends) : entries_(std::move(entries)) {
        maps_.reserve(ends.size());
        size_t begin = 0;
        for (const size_t end : ends) {
            maps_.emplace_back(std::span<const Entry>(entries_.data() + begin, end - begin));
            begin = end;
        }
    }
    TextMapList(TextMapList&&) noexcept = default;
    TextMapList& operator=(TextMapList&&) noexcept = default;
    TextMapList(const TextMapList&) = delete;
    TextMapList& operator=(const TextMapList&) = delete;

    std::span<const VornCore::TextMapView> maps() const noexcept { return maps_; }
    size_t size() const noexcept { return maps_.size(); }
    bool empty() const noexcept { return maps_.empty(); }
    const VornCore::TextMapView& operator[](size_t index) const noexcept { return maps_[index]; }
    std::vector<VornCore::TextMapView>::const_iterator begin() const noexcept { return maps_.begin(); }
    std::vector<VornCore::TextMapView>::const_iterator end() const noexcept { return maps_.end(); }

  private:
    std::vector<Entry> entries_;
    std::vector<VornCore::TextMapView> maps_;
};

}  // namespace VornFlutterBridge
