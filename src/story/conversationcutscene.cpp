/*
 * Counts nested cutscenes on the campaign and drops the conversation partner once its speech is
 * ended. StartCutscene and EndCutscene work as a pair on three shared counters: the total depth,
 * the conversation depth and the number of `counted` cutscenes, so the flags given on the way in
 * belong on the way out too. Without a campaign the calls return with no effect.
 */
#include "story/conversationcutscene.h"

#include "app/campaign.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"

namespace ConversationCutscene
{
void StartCutscene(uint32_t subjectId, int32_t conversation, int32_t counted, float /*heading*/, float /*arc*/,
                   int32_t /*keepInput*/)
{
    CCampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr)
        return;
    pCampaign->m_pCutsceneSubject = pCampaign->GetObjectById(subjectId);
    ++pCampaign->m_nCutsceneDepth;
    if (counted != 0)
        ++pCampaign->m_nSecondaryCutsceneCount;
    if (conversation != 0)
        ++pCampaign->m_nConvCutsceneDepth;
}

void EndCutscene(int32_t conversation, int32_t counted, int32_t /*keepCamera*/)
{
    CCampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr || pCampaign->m_nCutsceneDepth <= 0)
        return;
    if (conversation != 0 && pCampaign->m_nConvCutsceneDepth > 0)
        --pCampaign->m_nConvCutsceneDepth;
    // Leaving the outermost level clears the conversation depth whatever the flag says: started
    // with conversation 1 and ended with 0, the depth still goes from 1 to 0.
    if (pCampaign->m_nCutsceneDepth == 1)
        pCampaign->m_nConvCutsceneDepth = 0;
    if (counted != 0 && pCampaign->m_nSecondaryCutsceneCount > 0)
        --pCampaign->m_nSecondaryCutsceneCount;
    if (pCampaign->m_nCutsceneDepth >= 2)
    {
        --pCampaign->m_nCutsceneDepth;
        return;
    }
    pCampaign->m_nCutsceneDepth = 0;
}

void StopConversationPartner(int32_t animation)
{
    CCampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr)
        return;
    if (CGameObject* pPartner = pCampaign->GetObjectById(pCampaign->m_nConversationPartnerId))
    {
        if (CGameObject_AI* pAI = pPartner->GetAI())
            pAI->m_VoiceCue.Release();
        if (CCreature* pCreature = pPartner->AsCreature())
            if (!pCreature->HasStatus(CCreature::kStatusDead) && !pCreature->HasStatus(CCreature::kStatusDying))
                pCreature->PlayAnimation(animation, 1.0f, 0, 0, 0);
    }
    // Cleared even when the id no longer finds an object, so a partner that has gone is not looked
    // up again.
    pCampaign->m_nConversationPartnerId = kInvalidObjectId;
}
} // namespace ConversationCutscene
