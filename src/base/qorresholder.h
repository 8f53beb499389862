// CQorResHolder: the way a game or engine object names one resource of one CRes class and type.
//
// A holder attaches to the resource manager's entry for its name (sharing the CRes object with every
// other holder of the same name and type), may request it ahead of time, and gives the attachment back
// when renamed or destroyed; the last holder to let go deletes the CRes. Demands are made on the CRes
// itself and counted there.
//
// Holders can also be found again from a bare data pointer: a stamp in the spare bytes the resource
// manager keeps around the data holds the resource type and a 32-bit holder handle (addresses do not fit
// the 4 bytes the stamp layout has), issued by a process-wide registry and resolved with
// ResolveHolderStamp.
#pragma once

#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/res.h"
#include "base/resref.h"

#include <cstdint>

// The class-independent part of every holder: the fields, the release on rename or destruction and the
// stamp handle.
class CQorResHolderBase
{
public:
    // Cancels a request the holder made, drops its attachment and deletes the CRes when it was the last.
    virtual ~CQorResHolderBase();

    CQorResHolderBase(const CQorResHolderBase&) = delete;
    CQorResHolderBase& operator=(const CQorResHolderBase&) = delete;

    CRes* GetRes() const { return m_pRes; }
    const CResRef& GetResRef() const { return m_cResRef; }
    bool IsRequested() const { return m_bRequested != 0; }

    // The handle stamps carry for this holder; issued on first use, never 0, released with the holder.
    uint32_t GetStampHandle();

    // Leaves the back reference next to `data`: prefix stamps lie in the 6 bytes in front of `data`
    // (type, handle); suffix stamps treat `data` as the end of the stamped bytes and lie 4 bytes after it
    // (type at end + 4, handle at end + 6). The bytes are written when the held CRes has the spare room
    // (its own allocated block); data served from a resource image has none, so the stamp is then kept
    // aside in the registry under the same address and resolves all the same.
    void Stamp(void* data, bool prefix, uint16_t resType);
    // Forgets the stamps kept aside for this holder; call when giving up the demand that made them.
    void ClearStamps();

    int32_t m_bRequested = 0;
    CRes* m_pRes = nullptr;
    CResRef m_cResRef;

protected:
    CQorResHolderBase() = default;

    // The release half of a rename, and the destructor's work: cancel our request, drop the attachment,
    // delete the CRes when nothing else refers to it. Leaves the holder with no resource (the name is kept).
    void DetachRes();
    // Asked before a rename lets go of the held resource. A holder whose own data still lies in that
    // resource's bytes answers false, and the rename is refused (name and resource stay as they are).
    virtual bool MayLetGoOfResource() const { return true; }

private:
    // True when the held CRes's block has the spare bytes the stamp needs.
    bool HasStampRoom(bool prefix) const;

    uint32_t m_nStampHandle = 0;
    // Number of stamps kept aside in the registry for this holder.
    int32_t m_nSideStamps = 0;
};

// Writes stamp bytes for an explicit handle (placement as CQorResHolderBase::Stamp); the caller makes sure
// the bytes exist.
void WriteHolderStamp(void* data, bool prefix, uint16_t resType, uint32_t handle);

// The holder whose stamp lies next to `data` (same placement as Stamp), or null when the handle is 0, was
// never issued or belongs to a destroyed holder. Only for data a holder stamped: the stamp bytes are read.
// The stamped type goes to *pResType when given, so the caller can check it first.
CQorResHolderBase* ResolveHolderStamp(const void* data, bool prefix, uint16_t* pResType = nullptr);

// The holder registered under `handle`, or null.
CQorResHolderBase* ResolveHolderHandle(uint32_t handle);

// Holder of one resource of class TRes (default-constructible CRes subclass) and type kType.
template <class TRes, uint16_t kType> class CQorResHolder : public CQorResHolderBase
{
public:
    static constexpr uint16_t kResType = kType;

    CQorResHolder() = default;
    ~CQorResHolder() override = default;

    TRes* GetResource() const { return static_cast<TRes*>(m_pRes); }

    // Names the resource the holder refers to. The same name does nothing, nor does any name while the
    // holder's data still lies in the held resource (MayLetGoOfResource). Otherwise the old resource is
    // let go, and a non-empty name attaches the manager's CRes for it (creating a TRes when there is
    // none); `request` also asks the manager to read it ahead of the first demand. An unknown name still
    // gives a CRes, detached, whose demands return null.
    void SetResRef(const CResRef& name, int32_t request = 0);
};

template <class TRes, uint16_t kType>
void CQorResHolder<TRes, kType>::SetResRef(const CResRef& name, int32_t request)
{
    if (name == m_cResRef || (m_pRes && !MayLetGoOfResource()))
        return;
    if (m_pRes && m_cResRef.IsValid())
        DetachRes();
    if (!name.IsValid())
    {
        m_pRes = nullptr;
        m_cResRef = CResRef();
        return;
    }

    CRes* res = g_pResMan ? g_pResMan->GetResObject(name, kType) : nullptr;
    if (res && !dynamic_cast<TRes*>(res))
    {
        // Another class owns this name and type: using it as a TRes would misread it.
        QOR_WARNING("CQorResHolder: resource object of another class for this name and type");
        if (g_pResMan->ReleaseResObject(res) == 0)
            delete res;
        res = nullptr;
    }
    if (!res)
    {
        res = new TRes;
        if (g_pResMan)
            g_pResMan->SetResObject(name, kType, res);
    }
    m_pRes = res;
    if (request)
    {
        m_bRequested = 1;
        m_pRes->Request();
    }
    m_cResRef = name;
}
