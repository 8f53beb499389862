// CModelResHolder: the holder through which the engine's resource callback hands out one model (2002
// "mdl"). Demanding it stamps the 6 bytes in front of the data so that the callback that gives the
// model back finds this holder from the bare data pointer (ResolveHolderStamp(data, true)).
#pragma once

#include "base/qorresholder.h"
#include "base/resbody.h"

#include <cstdint>

class CModelResHolder : public CQorResHolder<CResMDL, RESTYPE_MDL>
{
public:
    CModelResHolder(const CResRef& name, int32_t request);
    // Releases a held demand.
    ~CModelResHolder() override;

    // Demands the model; with data, stamps type 2002 and this holder in front of it, sets the demanded
    // flag and answers true. Each call is one more demand on the resource.
    bool DemandAndStamp();
    // Gives back the demand when one is held and forgets the stamp.
    void Release();

    bool IsDemanded() const { return m_bDemanded != 0; }
    // The model's bytes while demanded, else null and 0.
    void* GetData() const;
    uint32_t GetSize() const;

private:
    int32_t m_bDemanded = 0;
};
