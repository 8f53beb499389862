// A creature animation base whose body is a small rig with the parts "root", "body" and "arm", so that what
// the head's look-at does to the parts can be seen.
#pragma once

#include "../scene/animrig.h"

#include "creatures/creatureappearance.h"
#include "objects/animbase.h"

namespace vesktest
{

class RigAnimBase : public CCreatureAnimBase
{
public:
    RigAnimBase()
    {
        m_rig.model->m_aNames = {"root", "body", "arm"};
        int16_t index = 0;
        for (Part* part : {m_rig.rootPart, m_rig.bodyPart, m_rig.armPart})
        {
            part->m_pNode->m_pOwner = m_rig.model.get();
            part->m_pNode->m_nNameIndex = index++;
        }
    }
    Gob* GetModel(uint8_t slot) override { return slot == CANIMBASE_CREATURE_BODY ? m_rig.Get() : nullptr; }
    AnimRig m_rig;
};

} // namespace vesktest
