#include "base/qorresholder.h"

#include "base/bytecursor.h"

#include <mutex>
#include <unordered_map>

namespace
{

// A stamp that could not be written next to its data.
struct CSideStamp
{
    uint32_t m_nHandle;
    uint16_t m_nResType;
};

// Handle -> holder for stamp lookups, and the stamps kept aside. Handles count up and are not reused
// while the counter has not wrapped, so a stale stamp of a destroyed holder does not find a newer one.
class CHolderRegistry
{
public:
    uint32_t Issue(CQorResHolderBase* holder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        do
        {
            m_nNext++;
        } while (m_nNext == 0 || m_holders.count(m_nNext) != 0);
        m_holders.emplace(m_nNext, holder);
        return m_nNext;
    }
    void Release(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holders.erase(handle);
        DropSideStampsLocked(handle);
    }
    CQorResHolderBase* Find(uint32_t handle)
    {
        if (handle == 0)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        return FindLocked(handle);
    }
    void PutSideStamp(const void* at, uint32_t handle, uint16_t resType)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sideStamps[at] = CSideStamp{handle, resType};
    }
    void DropSideStamps(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        DropSideStampsLocked(handle);
    }
    // True when a stamp is kept aside at `at`; its holder (or null) and type are then given.
    bool FindSideStamp(const void* at, CQorResHolderBase** holder, uint16_t* resType)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sideStamps.find(at);
        if (it == m_sideStamps.end())
            return false;
        *holder = FindLocked(it->second.m_nHandle);
        *resType = it->second.m_nResType;
        return true;
    }

private:
    CQorResHolderBase* FindLocked(uint32_t handle)
    {
        auto it = m_holders.find(handle);
        return it == m_holders.end() ? nullptr : it->second;
    }
    void DropSideStampsLocked(uint32_t handle)
    {
        for (auto it = m_sideStamps.begin(); it != m_sideStamps.end();)
            it = it->second.m_nHandle == handle ? m_sideStamps.erase(it) : std::next(it);
    }

    std::mutex m_mutex;
    uint32_t m_nNext = 0;
    std::unordered_map<uint32_t, CQorResHolderBase*> m_holders;
    std::unordered_map<const void*, CSideStamp> m_sideStamps;
};

CHolderRegistry& Registry()
{
    // Never destroyed: holders with static lifetime may still release their handle at exit.
    static CHolderRegistry* registry = new CHolderRegistry;
    return *registry;
}

// Where the stamp's type field starts (the handle follows it).
const unsigned char* StampAt(const void* data, bool prefix)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    return prefix ? p - 6 : p + 4;
}

} // namespace

CQorResHolderBase::~CQorResHolderBase()
{
    DetachRes();
    if (m_nStampHandle != 0)
        Registry().Release(m_nStampHandle);
}

void CQorResHolderBase::DetachRes()
{
    ClearStamps();
    if (!m_pRes)
        return;
    CRes* res = m_pRes;
    m_pRes = nullptr;
    if (m_bRequested)
    {
        m_bRequested = 0;
        res->CancelRequest();
    }
    // Without a manager nothing else can refer to the object.
    if (!g_pResMan || g_pResMan->ReleaseResObject(res) == 0)
        delete res;
}

uint32_t CQorResHolderBase::GetStampHandle()
{
    if (m_nStampHandle == 0)
        m_nStampHandle = Registry().Issue(this);
    return m_nStampHandle;
}

bool CQorResHolderBase::HasStampRoom(bool prefix) const
{
    // Only a block of the resource's own has room for a stamp. Image bytes are shared, whatever the id
    // says now: a resource that moved off an image while demanded still reads them.
    if (!m_pRes || !m_pRes->m_pResource || !m_pRes->OwnsData())
        return false;
    // The manager gives prefix room when both are asked for.
    return prefix ? m_pRes->m_bPrefixSpace != 0
                  : (m_pRes->m_bPrefixSpace == 0 && m_pRes->m_bSuffixSpace != 0);
}

void CQorResHolderBase::Stamp(void* data, bool prefix, uint16_t resType)
{
    if (!data)
        return;
    const uint32_t handle = GetStampHandle();
    if (HasStampRoom(prefix))
    {
        WriteHolderStamp(data, prefix, resType, handle);
        return;
    }
    Registry().PutSideStamp(StampAt(data, prefix), handle, resType);
    m_nSideStamps++;
}

void CQorResHolderBase::ClearStamps()
{
    if (m_nSideStamps == 0)
        return;
    Registry().DropSideStamps(m_nStampHandle);
    m_nSideStamps = 0;
}

void WriteHolderStamp(void* data, bool prefix, uint16_t resType, uint32_t handle)
{
    if (!data)
        return;
    unsigned char* p = const_cast<unsigned char*>(StampAt(data, prefix));
    bytecursor::StoreU16(p, resType);
    bytecursor::StoreU32(p + 2, handle);
}

CQorResHolderBase* ResolveHolderStamp(const void* data, bool prefix, uint16_t* pResType)
{
    uint16_t type = kResTypeInvalid;
    CQorResHolderBase* holder = nullptr;
    if (data && !Registry().FindSideStamp(StampAt(data, prefix), &holder, &type))
    {
        const unsigned char* p = StampAt(data, prefix);
        type = bytecursor::LoadU16(p);
        holder = Registry().Find(bytecursor::LoadU32(p + 2));
    }
    if (pResType)
        *pResType = type;
    return holder;
}

CQorResHolderBase* ResolveHolderHandle(uint32_t handle)
{
    return Registry().Find(handle);
}
