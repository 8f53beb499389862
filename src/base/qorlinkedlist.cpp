/*
 * Links and unlinks the nodes of a doubly linked list whose positions are raw node pointers.
 * Insertions and Remove both keep the two end pointers, the neighbours' links and the count in
 * step, so a walk from either end meets the same nodes. RemoveHead goes through Remove, which
 * frees the node, so a position kept to it is dangling afterwards.
 */
#include "base/qorlinkedlist.h"

#include "base/qordebug.h"

CQorLinkedList::~CQorLinkedList()
{
    CQorLinkedListNode* node = m_pHead;
    while (node != nullptr)
    {
        // The link must be read before the delete, which takes it away with the node.
        CQorLinkedListNode* next = node->next;
        delete node;
        node = next;
    }
}

QorListPosition CQorLinkedList::AddHead(void* data)
{
    CQorLinkedListNode* node = new CQorLinkedListNode;
    node->data = data;
    node->next = m_pHead;
    // In an empty list the new node becomes both head and tail.
    if (m_pHead != nullptr)
        m_pHead->prev = node;
    else
        m_pTail = node;
    m_pHead = node;
    m_nCount++;
    return node;
}

QorListPosition CQorLinkedList::AddTail(void* data)
{
    CQorLinkedListNode* node = new CQorLinkedListNode;
    node->data = data;
    node->prev = m_pTail;
    if (m_pTail != nullptr)
        m_pTail->next = node;
    else
        m_pHead = node;
    m_pTail = node;
    m_nCount++;
    return node;
}

QorListPosition CQorLinkedList::AddBefore(void* data, QorListPosition position)
{
    if (position == nullptr)
    {
        QOR_WARNING("CQorLinkedList::AddBefore() Position parameter is NULL");
        return nullptr;
    }
    CQorLinkedListNode* node = new CQorLinkedListNode;
    node->data = data;
    node->next = position;
    node->prev = position->prev;
    // The old predecessor is read here, before position->prev is overwritten below.
    if (position->prev != nullptr)
        position->prev->next = node;
    else
        m_pHead = node;
    position->prev = node;
    m_nCount++;
    return node;
}

void* CQorLinkedList::GetAtPos(QorListPosition position) const
{
    if (position == nullptr)
    {
        QOR_WARNING("CQorLinkedList::GetAtPos() Position paramter is NULL");
        return nullptr;
    }
    return position->data;
}

void* CQorLinkedList::GetNext(QorListPosition& position) const
{
    if (position == nullptr)
    {
        QOR_WARNING("CQorLinkedList::GetNext() Position paramter is NULL");
        return nullptr;
    }
    // The data returned belongs to the new position: for A, B, C, starting at A, the calls give B,
    // C, null. A's data comes from GetAtPos. Stored data may itself be null, so test the position
    // for the end.
    position = position->next;
    return position != nullptr ? position->data : nullptr;
}

void* CQorLinkedList::GetPrevious(QorListPosition& position) const
{
    if (position == nullptr)
    {
        QOR_WARNING("CQorLinkedList::GetPreviousg() Position paramter is NULL");
        return nullptr;
    }
    position = position->prev;
    return position != nullptr ? position->data : nullptr;
}

void* CQorLinkedList::Remove(QorListPosition position)
{
    if (position == nullptr)
    {
        QOR_WARNING("CQorLinkedList::Remove() Position paramter is NULL");
        return nullptr;
    }
    // Removing the sole node takes both else branches, leaving head and tail null.
    if (position->prev != nullptr)
        position->prev->next = position->next;
    else
        m_pHead = position->next;
    if (position->next != nullptr)
        position->next->prev = position->prev;
    else
        m_pTail = position->prev;
    void* data = position->data;
    delete position;
    m_nCount--;
    return data;
}

void* CQorLinkedList::RemoveHead()
{
    if (m_pHead == nullptr)
    {
        QOR_WARNING("CQorLinkedList::RemoveHead() Removing from empty List");
        return nullptr;
    }
    return Remove(m_pHead);
}
