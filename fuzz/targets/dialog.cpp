// Dialogs ("DLG " GFF files) as a conversation runs in the game: a creature of the sample area starts a
// conversation with the player on the dialog, which is read (participants, entries, replies and the links
// between them, each index checked), the starting entry chosen and spoken, replies taken in turn for a few
// steps, then the conversation ended. A one-line bark reads the same file without its replies.
#include "support/gameenv.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "base/objectid.h"
#include "base/resgff.h"
#include "creatures/playercreature.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "story/conversation.h"

namespace
{

constexpr uint16_t kResTypeDlg = 2029;

// The first creature of the area with an AI part other than the player.
CGameObject* Speaker(CCampaign& campaign, uint32_t playerId)
{
    const CObjectStorageList* list = campaign.GetList(kObjectTypeCreature);
    uint32_t cursor = 0;
    for (CGameObject* object = list ? list->GetFirstLiveObject(cursor) : nullptr; object;
         object = list->GetNextLiveObject(cursor))
        if (object->GetObjectId() != playerId && object->GetAI())
            return object;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMainLoop& loop = veskfuzz::EnsureNewGame();
    veskfuzz::PutOverrideResource("fuzzdlg", "dlg", data, size);
    CCampaign& campaign = *g_pAppBase->m_pCampaign;
    CPlayerCreature* player = campaign.GetPlayerCreature();
    CGameObject* speaker = player ? Speaker(campaign, player->GetObjectId()) : nullptr;
    if (!speaker)
        veskfuzz::Fail("dialog", "the sample area has no creature to speak");

    // The bark: the file without its replies, its first line taken.
    {
        CResGFF gff(kResTypeDlg, CQorString("DLG "), CResRef("fuzzdlg"));
        CConversation bark;
        if (gff.IsLoaded() && bark.Load(&gff, 0))
        {
            uint32_t speakerId = 0;
            CQorLocString line;
            CQorString voiceOver, scriptEntry, script;
            const CDialogAnimation* animations = nullptr;
            int32_t animationCount = 0;
            bark.GetFirstLine(speaker, &speakerId, &line, &voiceOver, &scriptEntry, &script, &animations,
                              &animationCount);
        }
    }

    CGameObject_AI* ai = speaker->GetAI();
    if (ai->StartConversation(player->GetObjectId(), CResRef("fuzzdlg"), 0, 0))
    {
        for (int32_t step = 0; step < 6; ++step)
        {
            ai->UpdateConversation();
            ai->ContinueConversation(step % 3, 0, 0, 0);
        }
        loop.RunFrame();
    }
    ai->EndConversation();
    loop.RunFrame();
    return 0;
}
