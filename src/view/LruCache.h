#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// A map bounded in entries and in bytes that forgets its least recently used entries. Nothing
// is evicted by find or insert, only by trim, so references to values stay valid until then: the
// view trims once at the end of a frame, after the last use of anything the frame took from it.
template <typename Key, typename Value>
class LruCache {
  public:
    LruCache(std::size_t max_entries, std::size_t max_bytes)
        : max_entries_(max_entries), max_bytes_(max_bytes) {}

    Value* find(const Key& key) {
        auto entry = entries_.find(key);
        if (entry == entries_.end()) return nullptr;
        entry->second.last_used = ++clock_;
        return &entry->second.value;
    }

    // Stores `value` under `key`, replacing an entry that is there.
    Value& insert(Key key, Value value, std::size_t bytes) {
        auto [entry, added] =
            entries_.insert_or_assign(std::move(key), Entry{std::move(value), bytes, ++clock_});
        if (!added)
            recount();
        else
            bytes_ += bytes;
        return entry->second.value;
    }

    // Drops the least recently used entries until both bounds hold.
    void trim() {
        if (entries_.size() <= max_entries_ && bytes_ <= max_bytes_) return;
        std::vector<std::pair<std::uint64_t, const Key*>> by_age;
        by_age.reserve(entries_.size());
        for (const auto& [key, entry] : entries_) by_age.emplace_back(entry.last_used, &key);
        std::sort(by_age.begin(), by_age.end());
        for (const auto& [age, key] : by_age) {
            if (entries_.size() <= max_entries_ && bytes_ <= max_bytes_) break;
            auto entry = entries_.find(*key);
            bytes_ -= entry->second.bytes;
            entries_.erase(entry);
        }
    }

    void clear() {
        entries_.clear();
        bytes_ = 0;
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

  private:
    struct Entry {
        Value value;
        std::size_t bytes;
        std::uint64_t last_used;
    };

    void recount() {
        bytes_ = 0;
        for (const auto& [key, entry] : entries_) bytes_ += entry.bytes;
    }

    std::map<Key, Entry> entries_;
    std::size_t max_entries_;
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
};
