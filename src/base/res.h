// CRes: the loaded form of one resource, and the base class of every resource class (GFF, 2DA, textures,
// models, sounds, ...).
//
// A CRes is attached to the key entry of its name and type by the resource manager (g_pResMan), which
// reads its bytes on the first demand and keeps them cached after the last release until the memory
// budget needs them back. Subclasses parse the bytes in OnResourceServiced and drop their pointers into
// them in OnResourceFreed. Every resource class keeps the virtual slot order below.
#pragma once

#include <cstdint>
#include <memory>

class CResRef;
struct CQorKeyEntry;
struct CQorLinkedListNode;
class CQorResourceImageBytes;

// m_nStatus flags.
constexpr uint32_t RES_STATUS_SERVICED = 0x4;
// On the released list; while still demanded it instead means "free the data at the last release".
constexpr uint32_t RES_STATUS_RELEASED = 0x100;

// Spare bytes around the data block that a subclass can ask for (holders stamp themselves there).
constexpr uint32_t RES_PREFIX_SPACE = 6;
constexpr uint32_t RES_SUFFIX_SPACE = 10;

// No resource id: the CRes is not attached to a key entry.
constexpr uint32_t RES_ID_NONE = 0xFFFFFFFFu;

class CRes
{
public:
    CRes();
    // Warns when the resource is still demanded, then frees the data as FreeIfUnused does.
    virtual ~CRes();

    CRes(const CRes&) = delete;
    CRes& operator=(const CRes&) = delete;

    // Demands the resource through the manager (read on the first demand); the data pointer or null.
    virtual void* Demand();
    // Constant queries kept for the slot layout: nothing reads a single resource in the background, so
    // there is never an asynchronous request id (-1) nor a pending asynchronous read (0).
    virtual int32_t GetAsyncRequestId() const;
    virtual int32_t IsAsyncReadPending() const;
    // Called just before the data is freed; subclasses clear the pointers they hold into it.
    virtual int OnResourceFreed();
    // Called once the data has been read; subclasses parse or check it and return 0 to reject it.
    virtual int OnResourceServiced();
    // Releases one demand through the manager (see CQorResMan::Release for the result).
    virtual int Release();

    uint16_t GetDemands() const { return m_nDemands; }
    uint32_t GetSize() const { return m_nSize; }
    // True when the data lies in a block allocated for this CRes alone (with the spare room it asked
    // for); false for data inside a resource image, which other resources share.
    bool OwnsData() const { return m_pBlock != nullptr; }
    // Copies the name and type of the key entry the CRes is attached to; an empty name and 0xFFFF when
    // detached. Either pointer may be null.
    void GetResRefAndType(CResRef* pResRef, uint16_t* pResType) const;
    int Request();
    int CancelRequest();
    int FreeIfUnused();
    // Reads up to `size` bytes of the resource into `buffer` without servicing this CRes.
    int ReadRaw(uint32_t size, void* buffer);

    uint16_t m_nDemands = 0;
    uint16_t m_nRequests = 0;
    uint32_t m_nID = RES_ID_NONE;
    uint32_t m_nStatus = 0;
    void* m_pResource = nullptr;
    CQorKeyEntry* m_pKeyEntry = nullptr;
    uint32_t m_nSize = 0;
    int32_t m_nRefs = 0;
    int32_t m_bPrefixSpace = 0;
    int32_t m_bSuffixSpace = 0;

private:
    friend class CQorResMan;

    // Start of the allocated block (m_pResource may point past prefix space) and its byte size as
    // charged to the budget; null/0 for data that lies inside a resource image.
    void* m_pBlock = nullptr;
    uint32_t m_nBlockCharge = 0;
    // While the data points into a resource image, the image bytes are kept alive through this, so a
    // demanded resource survives the removal of its image.
    std::shared_ptr<CQorResourceImageBytes> m_pImageBytes;
    // Nodes on the manager's released and requested lists, so leaving a list is constant time.
    CQorLinkedListNode* m_pReleasedPos = nullptr;
    CQorLinkedListNode* m_pRequestPos = nullptr;
};
