// Area save files ("SAV " GFF: the area's own fields and its lists of creatures, triggers, placeables,
// waypoints, sound objects, crowds, stores and camera points) as the running game reads an area's state
// into its object pools: the file read by the sample area of a new game, every object made from its struct
// and its blueprint, then the area saved again, and that save read back in the same way.
#include "support/gameenv.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "base/objectid.h"
#include "base/resgff.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_effects.h"
#include "world/area.h"

#include <string>

namespace
{

// Empties every pool the area's lists fill (the player and the area stay), and the AI event queue, which the
// game empties before every load: a load adds the file's pending events to the queue, so without this each
// load of the area's own save would double it, from one input to the next.
void EmptyPools(CCampaign& campaign)
{
    for (uint32_t type : {kObjectTypeCreature, kObjectTypeTrigger, kObjectTypePlaceable, kObjectTypeWaypoint,
                          kObjectTypeSoundObject, kObjectTypeCrowd, kObjectTypeProjectile, kObjectTypeStore,
                          kObjectTypeCameraWaypoint})
        campaign.GetList(type)->Allocate(0, type, 0, 0);
    if (g_pAppBase->m_pAIMaster != nullptr)
        g_pAppBase->m_pAIMaster->Clear();
}

bool LoadFile(CCampaign& campaign, CArea& area, const std::string& relative)
{
    EmptyPools(campaign);
    // The game loads an area's file into a new area object; this one is reused, so what a load adds to it
    // (queued actions, pending effects) goes first, or every load of its own save would double it.
    if (CGameObject_AI* ai = area.GetAI())
        ai->Reset();
    if (CGameObject_Effects* effects = area.GetEffects())
        effects->Clear();
    CResGFF gff;
    if (gff.GetFileData(CQorString((veskfuzz::ScratchFolder() + "/" + relative).c_str())) != GFF_FILEDATA_OK)
        return false;
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    return area.LoadObjectLists(&gff, &top, area.GetTag());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureNewGame();
    CCampaign& campaign = *g_pAppBase->m_pCampaign;
    CArea* area = campaign.GetActiveArea();
    veskfuzz::WriteScratchFile("Scratch/fuzzarea.sav", data, size);
    if (!LoadFile(campaign, *area, "Scratch/fuzzarea.sav"))
        return 0;

    // What the area saves it reads again.
    CResGFF saved;
    CResStruct top;
    saved.CreateNew(&top, CQorString("SAV "));
    if (area->Save(&saved, &top) != 1)
        veskfuzz::Fail("area", "an area that loaded does not save");
    uint8_t* buffer = nullptr;
    uint32_t bytes = 0;
    if (!saved.WriteToBuffer(&buffer, &bytes))
        veskfuzz::Fail("area", "an area's save cannot be written");
    veskfuzz::WriteScratchFile("Scratch/fuzzarea.sav", buffer, bytes);
    delete[] buffer;
    if (!LoadFile(campaign, *area, "Scratch/fuzzarea.sav"))
        veskfuzz::Fail("area", "an area's own save does not load");
    return 0;
}
