// CQorLinkedList: a doubly linked list of untyped data pointers.
#pragma once

#include <cstdint>

// One node; a position handed to callers is a node pointer, null meaning "no position".
struct CQorLinkedListNode
{
    CQorLinkedListNode* prev = nullptr;
    CQorLinkedListNode* next = nullptr;
    void* data = nullptr;
};
using QorListPosition = CQorLinkedListNode*;

// The list owns its nodes, never the data. Iterate from GetHeadPosition() with GetNext (or from
// GetTailPosition() with GetPrevious) until the position becomes null. A null position passed in is a
// caller error reported through the (silent) warning; the call then returns null.
class CQorLinkedList
{
public:
    CQorLinkedList() = default;
    // Frees the nodes, not the data.
    ~CQorLinkedList();

    CQorLinkedList(const CQorLinkedList&) = delete;
    CQorLinkedList& operator=(const CQorLinkedList&) = delete;

    QorListPosition AddHead(void* data);
    QorListPosition AddTail(void* data);
    // New node before `position` (the new head when `position` is the head).
    QorListPosition AddBefore(void* data, QorListPosition position);

    void* GetAtPos(QorListPosition position) const;
    // Moves `position` to the next node and returns its data; past the tail the position becomes null
    // and the result is null.
    void* GetNext(QorListPosition& position) const;
    void* GetPrevious(QorListPosition& position) const;

    // Unlinks and frees the node; returns its data.
    void* Remove(QorListPosition position);
    // Unlinks and frees the head node; returns its data, null for an empty list.
    void* RemoveHead();

    // Removes every node and deletes each data object as a T.
    template <class T> void DeleteAll()
    {
        while (m_pHead != nullptr)
            delete static_cast<T*>(RemoveHead());
    }

    QorListPosition GetHeadPosition() const { return m_pHead; }
    QorListPosition GetTailPosition() const { return m_pTail; }
    int32_t GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

private:
    CQorLinkedListNode* m_pHead = nullptr;
    CQorLinkedListNode* m_pTail = nullptr;
    int32_t m_nCount = 0;
};
