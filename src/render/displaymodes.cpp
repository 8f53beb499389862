/*
 * Builds and keeps the intrusive lists behind a display mode. The DisplayModeRecord constructor
 * asks Direct3D which depth-stencil formats and sample counts go with its format and links an
 * entry for each accepted one into the record's two lists. Records are themselves nodes, so a
 * caller can keep them in a sorted list through InsertSorted, which rests on Compare and so on the
 * bit counts at the end. A linked node holds the address of its list's head pointer, so that
 * pointer must stay in place while nodes are linked.
 */
#include "render/displaymodes.h"

#include "render/renderdevice.h"
#include "render/rendersystem.h"

// ---- ListNode ---------------------------------------------------------------------------------------------

ListNode::~ListNode()
{
    Unlink();
}

int ListNode::Compare(const ListNode*) const
{
    return 0;
}

void ListNode::Unlink()
{
    // A null head address marks an unlinked node, so the destructor can call this whether or not
    // the node was taken out before.
    if (!m_ppHead)
        return;
    if (*m_ppHead == this)
        *m_ppHead = m_pNext;
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    m_pNext = nullptr;
    m_pPrev = nullptr;
    m_ppHead = nullptr;
}

void ListNode::LinkAtHead(ListNode** head)
{
    Unlink();
    m_ppHead = head;
    // Read after Unlink, because this node may have been the head of the same list.
    m_pNext = *head;
    if (m_pNext)
        m_pNext->m_pPrev = this;
    *head = this;
}

void ListNode::LinkAtEnd(ListNode** head)
{
    Unlink();
    // The walk also starts after Unlink, so it cannot end on this node and link it to itself. Its
    // cost grows with the list's length.
    ListNode* last = *head;
    while (last && last->m_pNext)
        last = last->m_pNext;
    m_ppHead = head;
    if (!last)
    {
        *head = this;
        return;
    }
    last->m_pNext = this;
    m_pPrev = last;
}

void ListNode::LinkBefore(ListNode* node)
{
    // Linking before itself or before an unlinked node changes nothing, and this node stays in
    // whatever list it was in.
    if (node == this || !node->m_ppHead)
        return;
    Unlink();
    m_ppHead = node->m_ppHead;
    m_pNext = node;
    // If this node stood right before `node`, Unlink has just changed node's predecessor, so it
    // must be read here and not earlier.
    m_pPrev = node->m_pPrev;
    if (m_pPrev)
        m_pPrev->m_pNext = this;
    else
        *m_ppHead = this;
    node->m_pPrev = this;
}

// ---- Entries ----------------------------------------------------------------------------------------------

FormatEntry::FormatEntry(D3DFORMAT format) : m_Format(format), m_nStencilBits(0)
{
    switch (format)
    {
    case D3DFMT_D15S1:
        m_nStencilBits = 1;
        break;
    case D3DFMT_D24S8:
        m_nStencilBits = 8;
        break;
    case D3DFMT_D24X4S4:
        m_nStencilBits = 4;
        break;
    default:
        break;
    }
}

// ---- DisplayModeRecord ------------------------------------------------------------------------------------

namespace
{
// Candidates in the order the list keeps, so the last stencil format found is the preferred one.
const D3DFORMAT kDepthCandidates[] = {D3DFMT_D15S1,   D3DFMT_D16_LOCKABLE, D3DFMT_D16, D3DFMT_D24X8,
                                      D3DFMT_D24X4S4, D3DFMT_D24S8,        D3DFMT_D32};

int CompareUnsigned(UINT a, UINT b)
{
    // Compared rather than subtracted: 600 - 800 in UINT wraps to 4294967096 and would lose its
    // sign.
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

DisplayModeRecord::DisplayModeRecord(UINT width, UINT height, D3DFORMAT format, UINT refreshRate, UINT index,
                                     int adapter, bool windowed, IDirect3D9* direct3D)
    : m_nWidth(width), m_nHeight(height), m_Format(format), m_nBits(FormatBitsPerPixel(format)),
      m_nIndex(index), m_nRefreshRate(refreshRate)
{
    // The global render system is touched only for a negative adapter or a null Direct3D object,
    // so a caller giving both needs none.
    if (adapter < 0)
    {
        RenderDevice* current = g_pRenderSystem->GetCurrentDevice();
        adapter = current ? int(current->GetAdapter()) : 0;
    }
    if (!direct3D)
        direct3D = g_pRenderSystem->GetDirect3D();
    // This return also skips the "none" entry, so GetEntry(0) is null for such a record.
    if (!direct3D)
        return;

    for (D3DFORMAT candidate : kDepthCandidates)
    {
        // Two questions: can the adapter make such a depth surface at all, and does it work with a
        // render target of the mode's own format. Failure codes are negative.
        if (direct3D->CheckDeviceFormat(UINT(adapter), D3DDEVTYPE_HAL, format, D3DUSAGE_DEPTHSTENCIL,
                                        D3DRTYPE_SURFACE, candidate) < 0)
            continue;
        if (direct3D->CheckDepthStencilMatch(UINT(adapter), D3DDEVTYPE_HAL, format, format, candidate) < 0)
            continue;
        (new FormatEntry(candidate))->LinkAtEnd(&m_pDepthFormats);
        m_nDepthFormatCount++;
    }

    // From the most samples down, each at the head: the list reads none, then the fewest samples to the
    // most, so the settings' anti-aliasing value 1 is the smallest supported level. The non-maskable type
    // is never offered.
    for (int samples = int(D3DMULTISAMPLE_16_SAMPLES); samples >= int(D3DMULTISAMPLE_2_SAMPLES); samples--)
    {
        const D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_TYPE(samples);
        if (direct3D->CheckDeviceMultiSampleType(UINT(adapter), D3DDEVTYPE_HAL, format,
                                                 windowed ? TRUE : FALSE, type, nullptr) < 0)
            continue;
        (new MultisampleEntry(type))->LinkAtHead(&m_pMultisampleTypes);
        m_nMultisampleCount++;
    }
    (new MultisampleEntry(D3DMULTISAMPLE_NONE))->LinkAtHead(&m_pMultisampleTypes);
    // "None" is counted too, so a mode without multisampling has a count of 1.
    m_nMultisampleCount++;
}

DisplayModeRecord::~DisplayModeRecord()
{
    // Each entry's m_ppHead is the address of this member, so deleting the first entry advances it
    // and the loop ends at null.
    while (m_pDepthFormats)
        delete m_pDepthFormats; // unlinking moves the head on
    while (m_pMultisampleTypes)
        delete m_pMultisampleTypes;
    m_nDepthFormatCount = 0;
    m_nMultisampleCount = 0;
}

int DisplayModeRecord::Compare(const ListNode* otherNode) const
{
    // Unchecked cast: a list given to InsertSorted must hold only DisplayModeRecord nodes.
    const DisplayModeRecord* other = static_cast<const DisplayModeRecord*>(otherNode);
    // The other record goes first, so the sign tells where it lies: other 800 wide against this
    // 1024 gives -1.
    int order = CompareUnsigned(other->m_nWidth, m_nWidth);
    if (order == 0)
        order = CompareUnsigned(other->m_nHeight, m_nHeight);
    if (order == 0)
        order = CompareUnsigned(other->m_nBits, m_nBits);
    if (order == 0)
        order = CompareUnsigned(other->m_nRefreshRate, m_nRefreshRate);
    return order;
}

void DisplayModeRecord::InsertSorted(ListNode** head, bool ascending)
{
    Unlink();
    // Ascending into widths 640, 1024 with 800: 640 compares -1 and is passed, 1024 compares 1 and
    // 800 goes before it. Equal records compare 0 and stop the walk, so the newcomer lands ahead
    // of them.
    const int passOver = ascending ? -1 : 1;
    for (ListNode* node = *head; node; node = node->GetNext())
    {
        if (Compare(node) != passOver)
        {
            LinkBefore(node);
            return;
        }
    }
    LinkAtEnd(head);
}

void DisplayModeRecord::AppendTo(ListNode** head)
{
    LinkAtEnd(head);
}

MultisampleEntry* DisplayModeRecord::GetEntry(int n) const
{
    if (n < 0)
        return nullptr;
    ListNode* node = m_pMultisampleTypes;
    for (; node && n > 0; n--)
        node = node->GetNext();
    return static_cast<MultisampleEntry*>(node);
}

FormatEntry* DisplayModeRecord::FindStencilDepthFormat() const
{
    FormatEntry* found = nullptr;
    // No early exit, since the last match wins: in D15S1, D24S8, D32 the result is D24S8, because
    // D32 has no stencil bits to displace it.
    for (ListNode* node = m_pDepthFormats; node; node = node->GetNext())
    {
        FormatEntry* entry = static_cast<FormatEntry*>(node);
        if (entry->m_nStencilBits != 0)
            found = entry;
    }
    return found;
}

// ---- Format bits ------------------------------------------------------------------------------------------

UINT FormatColourBits(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 24;
    case D3DFMT_R5G6B5:
        return 16;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 15;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return 12;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2:
        return 8;
    case D3DFMT_A2B10G10R10:
        return 30;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 8;
    default:
        return 0;
    }
}

UINT FormatAlphaBits(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R3G3B2:
        return 8;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 1;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return 4;
    case D3DFMT_A2B10G10R10:
        return 2;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 8;
    default:
        return 0;
    }
}

UINT FormatBitsPerPixel(D3DFORMAT format)
{
    // X bits count as alpha, so X8R8G8B8 gives 24 + 8 = 32 and X1R5G5B5 gives 15 + 1 = 16, level
    // with R5G6B5 at 16 + 0.
    return FormatColourBits(format) + FormatAlphaBits(format);
}
