#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

namespace VornCore {

// A text map held by someone else, read in its insertion order: a span of key and value views.
// It owns nothing; the texts and the span's entries must outlive it. The channel hands a list of
// event maps over this way, read in place from the message it arrived in, so that the texts are
// copied once, into the tracking entries, instead of into owned maps first.
//
// The keys are unique (the maker folds a repeated key into its first entry), as in an
// OrderedTextMap.
class TextMapView {
  public:
    using value_type = std::pair<std::string_view, std::string_view>;
    using const_iterator = const value_type*;
    using iterator = const_iterator;

    TextMapView() = default;
    explicit TextMapView(std::span<const value_type> entries) noexcept : entries_(entries) {}

    // The value of `key`, or nullptr.
    const std::string_view* findValue(std::string_view key) const noexcept {
        for (const auto& entry : entries_) {
            if (entry.first == key) return &entry.second;
        }
        return nullptr;
    }

    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const_iterator begin() const noexcept { return entries_.data(); }
    const_iterator end() const noexcept { return entries_.data() + entries_.size(); }

  private:
    std::span<const value_type> entries_;
};

}  // namespace VornCore
