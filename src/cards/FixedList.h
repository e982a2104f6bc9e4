#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "engine/Assert.h"

namespace cards {

// A list with a small fixed capacity kept inline. Hands hold at most five weights and five
// cards and are replaced many times per evaluation, so they never touch the heap.
template <typename T, std::size_t CAPACITY>
class FixedList {
public:
    FixedList() = default;
    FixedList(std::initializer_list<T> values) {
        for (const T& value : values) push_back(value);
    }

    void push_back(const T& value) {
        POKER_ASSERT(size_ < CAPACITY, "fixed list is full");
        items_[size_++] = value;
    }
    void clear() { size_ = 0; }
    // Sets the size; entries up to the capacity keep whatever they hold, so callers write them.
    void resize(std::size_t size) {
        POKER_ASSERT(size <= CAPACITY, "fixed list is too small");
        size_ = size;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    static constexpr std::size_t capacity() { return CAPACITY; }

    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + size_; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }

    friend bool operator==(const FixedList& a, const FixedList& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i) {
            if (!(a.items_[i] == b.items_[i])) return false;
        }
        return true;
    }

private:
    std::array<T, CAPACITY> items_{};
    std::size_t size_ = 0;
};

}  // namespace cards
