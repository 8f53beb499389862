// CQorArrayList<T>: the growable array behind nearly every list in the game.
#pragma once

#include "base/qordebug.h"
#include "base/qorstring.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Customisation point for the value a newly allocated element takes. Class types are default-constructed
// and plain types zeroed before Init runs; a type whose "none" value is not zero (an object id, whose
// invalid value is 0xFFFFFFFF) specialises this.
template <class T> struct CQorArrayDefault
{
    static void Init(T&) {}
};

// A growable array of T: {count, capacity, owned block}.
//
// Appending doubles the capacity from 16; SetSize and Allocate set an exact capacity, after which doubling
// continues from there. Every index and invariant is checked with the assertion, which then lets the
// caller go on, so each operation stays inside the block after its own assertion:
// - operator[] out of range returns a scratch element (reset to the default value on each such call);
// - InsertAt out of range inserts at the nearest end;
// - RemoveAt out of range and Remove of an absent element change nothing;
// - a failed or non-positive Allocate keeps the old block.
template <class T> class CQorArrayList
{
public:
    CQorArrayList() = default;
    CQorArrayList(const CQorArrayList& other) { AppendAll(other); }
    CQorArrayList(CQorArrayList&& other) noexcept
        : m_nCount(other.m_nCount), m_nCapacity(other.m_nCapacity), m_pData(other.m_pData)
    {
        other.m_nCount = 0;
        other.m_nCapacity = 0;
        other.m_pData = nullptr;
    }
    ~CQorArrayList() { delete[] m_pData; }

    // Empties this array (keeping its block) and appends each element of `other` in order.
    CQorArrayList& operator=(const CQorArrayList& other)
    {
        // Emptying first would lose the elements of a self-assignment.
        if (this != &other)
        {
            m_nCount = 0;
            AppendAll(other);
        }
        return *this;
    }
    CQorArrayList& operator=(CQorArrayList&& other) noexcept
    {
        if (this != &other)
        {
            delete[] m_pData;
            m_nCount = other.m_nCount;
            m_nCapacity = other.m_nCapacity;
            m_pData = other.m_pData;
            other.m_nCount = 0;
            other.m_nCapacity = 0;
            other.m_pData = nullptr;
        }
        return *this;
    }

    T& operator[](int32_t index)
    {
        if (index < 0 || index >= m_nCount)
        {
            QOR_ASSERT(nullptr);
            return Scratch();
        }
        return m_pData[index];
    }
    const T& operator[](int32_t index) const { return const_cast<CQorArrayList&>(*this)[index]; }

    int32_t GetCount() const { return m_nCount; }
    int32_t GetCapacity() const { return m_nCapacity; }
    bool IsEmpty() const { return m_nCount == 0; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_nCount; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_nCount; }

    // Appends a copy of `element`.
    void Add(const T& element)
    {
        QOR_ASSERT_IF(m_nCount > m_nCapacity, nullptr);
        if (m_nCount >= m_nCapacity)
        {
            // Copy first: `element` may live in the block about to be replaced.
            T copy(element);
            Allocate(m_nCapacity == 0 ? 16 : m_nCapacity * 2);
            if (m_nCount >= m_nCapacity)
                return; // the allocation failed and was reported
            m_pData[m_nCount++] = std::move(copy);
            return;
        }
        m_pData[m_nCount++] = element;
    }

    // Stores `element` at `index`, moving the elements from there up by one. index == count appends.
    void InsertAt(const T& element, int32_t index)
    {
        if (index < 0 || index > m_nCount)
        {
            QOR_ASSERT(nullptr);
            index = index < 0 ? 0 : m_nCount;
        }
        T copy(element);
        int32_t oldCount = m_nCount;
        Add(copy);
        if (m_nCount == oldCount)
            return;
        std::move_backward(m_pData + index, m_pData + oldCount, m_pData + oldCount + 1);
        m_pData[index] = std::move(copy);
    }

    // Removes the element at `index`, moving the later ones down by one.
    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= m_nCount)
        {
            QOR_ASSERT(nullptr);
            return;
        }
        m_nCount--;
        QOR_ASSERT_IF(m_nCount < 0, nullptr);
        std::move(m_pData + index + 1, m_pData + m_nCount + 1, m_pData + index);
    }

    // Removes the first element equal to `element`; asserts when there is none, and when an equal
    // element is still present afterwards (the lists that use Remove hold each value once).
    void Remove(const T& element)
    {
        T value(element); // `element` may be an element of this array
        int32_t index = IndexOf(value);
        if (index < 0)
        {
            QOR_ASSERT(nullptr);
            return;
        }
        RemoveAt(index);
        QOR_ASSERT_IF(IndexOf(value) >= 0, nullptr);
    }

    // Number of elements equal to `element`.
    int32_t Contains(const T& element) const
    {
        int32_t found = 0;
        for (int32_t i = 0; i < m_nCount; i++)
        {
            if (m_pData[i] == element)
                found++;
        }
        return found;
    }

    // Index of the first element equal to `element`, -1 when absent.
    int32_t IndexOf(const T& element) const
    {
        for (int32_t i = 0; i < m_nCount; i++)
        {
            if (m_pData[i] == element)
                return i;
        }
        return -1;
    }

    void AddUnique(const T& element)
    {
        if (Contains(element) == 0)
            Add(element);
    }

    // The last element of an array of pointers; null when empty.
    T GetLast() const requires std::is_pointer_v<T> { return m_nCount > 0 ? m_pData[m_nCount - 1] : nullptr; }

    // Appends to `out` each element of this array that `other` lacks; true when `out` is not empty after.
    bool DifferenceInto(const CQorArrayList& other, CQorArrayList& out) const
    {
        for (int32_t i = 0; i < m_nCount; i++)
        {
            if (other.Contains(m_pData[i]) == 0)
                out.Add(m_pData[i]);
        }
        return out.m_nCount != 0;
    }

    // Replaces the block with one of exactly `capacity` default elements, keeping the first
    // min(capacity, count) elements. A smaller capacity also cuts the count, which must never exceed it.
    void Allocate(int32_t capacity)
    {
        if (capacity <= 0)
        {
            QOR_ASSERT(nullptr);
            return;
        }
        T* block = new (std::nothrow) T[static_cast<size_t>(capacity)]();
        if (block == nullptr)
        {
            QOR_ASSERT(nullptr);
            return;
        }
        for (int32_t i = 0; i < capacity; i++)
            CQorArrayDefault<T>::Init(block[i]);
        int32_t keep = std::min(capacity, m_nCount);
        std::move(m_pData, m_pData + keep, block);
        delete[] m_pData;
        m_pData = block;
        m_nCapacity = capacity;
        m_nCount = keep;
    }

    // Sets the count; the capacity becomes exactly `count` (0 frees the block). New elements take the
    // default value.
    void SetSize(int32_t count)
    {
        if (count < 0)
        {
            QOR_ASSERT(nullptr);
            return;
        }
        if (count == 0)
        {
            delete[] m_pData;
            m_pData = nullptr;
            m_nCount = 0;
            m_nCapacity = 0;
            return;
        }
        Allocate(count);
        if (m_nCapacity != count)
            return; // the allocation failed and was reported
        m_nCount = count;
    }

private:
    void AppendAll(const CQorArrayList& other)
    {
        for (int32_t i = 0; i < other.m_nCount; i++)
            Add(other.m_pData[i]);
    }

    static T& Scratch()
    {
        static T s_scratch{};
        s_scratch = T{};
        CQorArrayDefault<T>::Init(s_scratch);
        return s_scratch;
    }

    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;
    T* m_pData = nullptr;
};

using CQorStringArray = CQorArrayList<CQorString>;
