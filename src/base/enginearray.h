// EngineArray<T>: the engine's plain dynamic array {data, count, capacity}.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

// A growable block of plain values, shared by the engine and the math and mesh helpers of the base library.
//
// Unlike CQorArrayList it does no index checking: callers size it (SetCapacity or Resize), set the count and
// then read and write entries through `data`. Append doubles the capacity, from 8 when there is none. No
// operation throws: a failed allocation keeps the old block and reports false.
template <class T> struct EngineArray
{
    static_assert(std::is_trivially_copyable_v<T>, "EngineArray holds plain values only");

    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    EngineArray() = default;
    EngineArray(const EngineArray&) = delete;
    EngineArray& operator=(const EngineArray&) = delete;
    EngineArray(EngineArray&& other) noexcept
        : data(std::exchange(other.data, nullptr)), count(std::exchange(other.count, 0)),
          capacity(std::exchange(other.capacity, 0))
    {
    }
    EngineArray& operator=(EngineArray&& other) noexcept
    {
        if (this != &other)
        {
            delete[] data;
            data = std::exchange(other.data, nullptr);
            count = std::exchange(other.count, 0);
            capacity = std::exchange(other.capacity, 0);
        }
        return *this;
    }
    ~EngineArray() { delete[] data; }

    // Replaces the block with one of exactly `newCapacity` elements (none for 0), keeping the first
    // min(newCapacity, count) values. The count is left alone except that it never exceeds the capacity.
    // False, with the old block kept, when the allocation fails or the capacity is negative.
    bool SetCapacity(int32_t newCapacity)
    {
        if (newCapacity < 0)
            return false;
        T* block = nullptr;
        if (newCapacity > 0)
        {
            block = new (std::nothrow) T[static_cast<size_t>(newCapacity)];
            if (!block)
                return false;
            std::copy_n(data, std::min(newCapacity, count), block);
        }
        delete[] data;
        data = block;
        capacity = newCapacity;
        count = std::min(count, newCapacity);
        return true;
    }

    // Sets the count to `newCount`, growing the block to exactly that size when it is too small. New
    // entries hold the type's default value. False (nothing changed) when the block cannot grow.
    bool Resize(int32_t newCount)
    {
        if (newCount < 0)
            return false;
        if (newCount > capacity && !SetCapacity(newCount))
            return false;
        std::fill(data + count, data + std::max(count, newCount), T{});
        count = newCount;
        return true;
    }

    // Grows the block by doubling (from 8) until it holds at least `minimum` elements.
    bool Reserve(int32_t minimum)
    {
        if (minimum <= capacity)
            return true;
        int64_t grown = capacity == 0 ? 8 : capacity;
        while (grown < minimum)
            grown *= 2;
        return SetCapacity(
            static_cast<int32_t>(std::min<int64_t>(grown, std::numeric_limits<int32_t>::max())));
    }

    // Appends a copy of `value`; false when the block was full and could not grow.
    bool Append(const T& value)
    {
        if (count == capacity)
        {
            const T copy = value; // `value` may live in the block about to be replaced
            if (capacity > std::numeric_limits<int32_t>::max() / 2 ||
                !SetCapacity(capacity == 0 ? 8 : capacity * 2))
                return false;
            data[count++] = copy;
            return true;
        }
        data[count++] = value;
        return true;
    }

    // Index of the first element equal to `value`, scanning from 0; -1 when there is none.
    int32_t Find(const T& value) const
    {
        for (int32_t i = 0; i < count; ++i)
            if (data[i] == value)
                return i;
        return -1;
    }

    // Appends unless an equal element is already present; false only when the append failed.
    bool AppendUnique(const T& value) { return Find(value) >= 0 || Append(value); }

    // Number of elements equal to `value`; 0 for an empty array.
    int32_t CountOf(const T& value) const
    {
        int32_t found = 0;
        for (int32_t i = 0; i < count; ++i)
            if (data[i] == value)
                ++found;
        return found;
    }

    // Append for arrays of 16-byte records (quaternions, colours, four-float rectangles), which the model
    // code keeps by the thousand: the same doubling from 8.
    bool Append16(const T& value)
    {
        static_assert(sizeof(T) == 16, "Append16 takes 16-byte elements");
        return Append(value);
    }

    // Stores `value` at `index` (0..count), moving the elements from there up by one place; grows by
    // doubling (from 8) when full. False, with nothing changed, for an index outside 0..count or when the
    // block cannot grow.
    bool InsertAt(const T& value, int32_t index)
    {
        if (index < 0 || index > count)
            return false;
        const T copy = value;
        if (count == capacity && (count == std::numeric_limits<int32_t>::max() || !Reserve(count + 1)))
            return false;
        std::copy_backward(data + index, data + count, data + count + 1);
        data[index] = copy;
        ++count;
        return true;
    }

    // Removes the element at `index`, the later ones moving down (order kept); the storage stays.
    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= count)
            return;
        std::copy(data + index + 1, data + count, data + index);
        --count;
    }

    // Removes the first element equal to `value`; nothing when there is none.
    void Remove(const T& value) { RemoveAt(Find(value)); }

    // Frees the storage: data null, count and capacity 0.
    void Clear()
    {
        delete[] data;
        data = nullptr;
        count = 0;
        capacity = 0;
    }

    T& operator[](int32_t index) { return data[index]; }
    const T& operator[](int32_t index) const { return data[index]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }
};

// The engine's array of object pointers; it never owns what they point at.
template <class T> using EnginePtrArray = EngineArray<T*>;
