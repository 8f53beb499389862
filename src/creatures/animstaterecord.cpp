// The animation-state record of a loaded creature: what its models were playing when the game was saved,
// held from Load until the next activation hands it to the animation base.
#include "creatures/creature.h"

void CCreature::LoadAnimationState(CResGFF* pGFF, CResStruct* pStruct)
{
    FreeAnimationState();
    auto pState = std::make_unique<CAnimStateRecord>();
    // Without an "AnimState" struct the activation starts the models fresh.
    if (pState->Read(pGFF, pStruct))
        m_pAnimState = std::move(pState);
}

void CCreature::FreeAnimationState()
{
    m_pAnimState.reset();
}
