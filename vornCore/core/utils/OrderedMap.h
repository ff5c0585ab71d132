#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace VornCore {

// A map that iterates in first-insertion order, as the module files and the payloads sent to the
// game need: putting a key that is already there replaces its value in place (the key keeps its
// position), erasing removes it. Lookups are average O(1) through a hash index over a list of
// entries, so iterators and references stay valid until their own entry is erased.
template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
  public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> items) {
        for (const auto& item : items) put(item.first, item.second);
    }
    OrderedMap(const OrderedMap& other) { copyFrom(other); }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    bool contains(const K& key) const { return index_.find(key) != index_.end(); }

    V* find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }
    const V* find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }

    const V& at(const K& key) const {
        const V* value = find(key);
        if (!value) throw std::out_of_range("OrderedMap::at: no such key");
        return *value;
    }
    V& at(const K& key) { return const_cast<V&>(std::as_const(*this).at(key)); }

    // The value of `key`; a default value is appended first when the key is missing.
    V& operator[](const K& key) {
        if (V* value = find(key)) return *value;
        return append(key, V{});
    }

    // Appends `key` with `value`, or replaces the value of a key already there in its place.
    void put(const K& key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
        } else {
            append(key, std::move(value));
        }
    }

    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        entries_.erase(it->second);
        index_.erase(it);
        return true;
    }

    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept {
        index_.clear();
        entries_.clear();
    }

    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

    // The same entries in the same order.
    bool operator==(const OrderedMap& other) const {
        if (size() != other.size()) return false;
        auto a = begin();
        auto b = other.begin();
        for (; a != end(); ++a, ++b) {
            if (!(a->first == b->first) || !(a->second == b->second)) return false;
        }
        return true;
    }
    bool operator!=(const OrderedMap& other) const { return !(*this == other); }

  private:
    V& append(const K& key, V value) {
        entries_.emplace_back(key, std::move(value));
        auto last = std::prev(entries_.end());
        try {
            index_.emplace(key, last);
        } catch (...) {
            entries_.pop_back();
            throw;
        }
        return last->second;
    }

    void copyFrom(const OrderedMap& other) {
        for (const auto& [key, value] : other) append(key, value);
    }

    std::list<value_type> entries_;
    std::unordered_map<K, iterator, Hash> index_;
};

}  // namespace VornCore
