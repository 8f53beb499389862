// Display modes of an adapter and the depth-stencil formats and multisample types that go with each.
//
// Each render device describes the modes its adapter can show as DisplayModeRecord objects: one for the
// desktop (windowed play) and one per full-screen mode worth offering. The format and multisample lists
// are asked of the device layer once, when the record is built; the render system picks the automatic
// depth-stencil format and the multisample type of the presentation from them, and the video options
// screen offers the anti-aliasing levels of the current mode's list. All lists are intrusive doubly
// linked lists of ListNode.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstdint>

// A node of an intrusive doubly linked list that knows the head pointer of the list it is in, so that it
// can unlink itself. Destroying a node unlinks it.
class ListNode
{
public:
    ListNode() = default;
    virtual ~ListNode();
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    // Ordering against another node of the same kind: -1 when `other` orders before this node, 1 when
    // after, 0 when equal. The base orders nothing.
    virtual int Compare(const ListNode* other) const;

    // Links at the head / at the end of the list whose head pointer is `head` (unlinking first).
    void LinkAtHead(ListNode** head);
    void LinkAtEnd(ListNode** head);
    // Links right before a node that is in a list (unlinking first).
    void LinkBefore(ListNode* node);
    // Leaves the list: the head moves on when it pointed here, the neighbours are joined and the three
    // links cleared. Nothing for an unlinked node.
    void Unlink();

    ListNode* GetNext() const { return m_pNext; }
    ListNode* GetPrev() const { return m_pPrev; }
    bool IsLinked() const { return m_ppHead != nullptr; }

private:
    ListNode* m_pNext = nullptr;
    ListNode* m_pPrev = nullptr;
    ListNode** m_ppHead = nullptr;
};

// A depth-stencil format that works with a mode, with its stencil bits (1 for D15S1, 8 for D24S8, 4 for
// D24X4S4, 0 for the others).
class FormatEntry : public ListNode
{
public:
    explicit FormatEntry(D3DFORMAT format);

    D3DFORMAT m_Format;
    uint8_t m_nStencilBits;
};

// A multisample type a mode supports.
class MultisampleEntry : public ListNode
{
public:
    explicit MultisampleEntry(D3DMULTISAMPLE_TYPE type) : m_Type(type) {}

    D3DMULTISAMPLE_TYPE m_Type;
};

// One display mode of an adapter with the formats and multisample types the device layer accepts for it.
class DisplayModeRecord : public ListNode
{
public:
    // Builds the record and asks the device layer for both lists. A negative adapter means the adapter of
    // the render system's current device (0 without one); a null Direct3D object means the render
    // system's (the lists stay empty when there is none). The desktop record is built windowed.
    DisplayModeRecord(UINT width, UINT height, D3DFORMAT format, UINT refreshRate, UINT index, int adapter,
                      bool windowed, IDirect3D9* direct3D = nullptr);
    // Frees both lists, then unlinks the record.
    ~DisplayModeRecord() override;

    // Ordered by width, then height, then bits, then refresh rate.
    int Compare(const ListNode* other) const override;

    // Links before the first node that does not order before this record (ascending) or after it
    // (descending); at the end when there is none.
    void InsertSorted(ListNode** head, bool ascending);
    void AppendTo(ListNode** head);

    // The n-th multisample entry counted from 0 (0 is always "none"), or null past the end.
    MultisampleEntry* GetEntry(int n) const;
    // The last depth-stencil format with stencil bits, so D24S8 is preferred over D24X4S4 over D15S1; null
    // when the mode has no stencil format.
    FormatEntry* FindStencilDepthFormat() const;

    UINT m_nWidth;
    UINT m_nHeight;
    D3DFORMAT m_Format;
    UINT m_nBits;  // FormatBitsPerPixel of the format
    UINT m_nIndex; // position in the device's sorted list; 0 for the desktop record
    UINT m_nRefreshRate;
    ListNode* m_pDepthFormats = nullptr;
    UINT m_nDepthFormatCount = 0;
    ListNode* m_pMultisampleTypes = nullptr;
    UINT m_nMultisampleCount = 0; // the options screen offers anti-aliasing only above 1
};

// Colour and alpha bits of a format (the alpha count includes X bits); 0 for formats not listed.
UINT FormatColourBits(D3DFORMAT format);
UINT FormatAlphaBits(D3DFORMAT format);
UINT FormatBitsPerPixel(D3DFORMAT format);
