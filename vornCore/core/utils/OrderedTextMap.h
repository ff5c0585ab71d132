#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace VornCore {

// A map of texts to texts that iterates in insertion order: the host's maps (tracking events, the
// player's info) reach the core in the order the game wrote their keys, and the payloads built
// from them keep it. Putting a key that is already there replaces its value in place (the key
// keeps its position).
//
// The entries lie in one vector and a lookup compares keys one by one: the host's maps hold a
// handful of keys, and building one costs a single allocation, which is what the channel's intake
// pays per event. A map built from many keys at once should come through appendUnique.
class OrderedTextMap {
  public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    OrderedTextMap() = default;
    // The entries in the order given; a repeated key keeps its first place and takes the later value.
    OrderedTextMap(std::initializer_list<value_type> entries) {
        entries_.reserve(entries.size());
        for (const auto& [key, value] : entries) insert_or_assign(key, value);
    }
    // The entries of a sorted map, in its (sorted) order.
    OrderedTextMap(const std::map<std::string, std::string>& sorted)  // NOLINT: a plain conversion
        : entries_(sorted.begin(), sorted.end()) {}

    // The value of `key`, or nullptr.
    const std::string* findValue(std::string_view key) const noexcept {
        for (const auto& entry : entries_) {
            if (entry.first == key) return &entry.second;
        }
        return nullptr;
    }
    const_iterator find(std::string_view key) const noexcept {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) return it;
        }
        return entries_.end();
    }
    bool contains(std::string_view key) const noexcept { return findValue(key) != nullptr; }
    // The value of `key`; throws std::out_of_range when it is missing.
    const std::string& at(std::string_view key) const {
        if (const std::string* value = findValue(key)) return *value;
        throw std::out_of_range("OrderedTextMap::at: no such key");
    }
    // The value of `key`; an empty value is appended first when the key is missing.
    std::string& operator[](std::string_view key) {
        for (auto& entry : entries_) {
            if (entry.first == key) return entry.second;
        }
        return entries_.emplace_back(std::string(key), std::string()).second;
    }

    // Puts `value` under `key`: a new key goes to the end, an existing one keeps its place.
    void insert_or_assign(std::string key, std::string value) {
        for (auto& entry : entries_) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(key), std::move(value));
    }
    // Appends an entry whose key the caller knows is not in the map yet.
    void appendUnique(std::string_view key, std::string_view value) {
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(value));
    }
    // The value of the entry at `index` (insertion order), for a caller that found a repeated key
    // itself.
    void assignAt(size_t index, std::string value) { entries_.at(index).second = std::move(value); }

    void reserve(size_t count) { entries_.reserve(count); }
    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept { entries_.clear(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

    // The same entries in the same order.
    bool operator==(const OrderedTextMap& other) const { return entries_ == other.entries_; }
    bool operator!=(const OrderedTextMap& other) const { return !(*this == other); }

  private:
    std::vector<value_type> entries_;
};

}  // namespace VornCore
