/*
 * Fills a SoundHostHooks table with small functions and hands it to InstallSoundHostHooks, which
 * is how the sound code reaches the running game. The functions capture nothing: they look up the
 * application, campaign, player or area at the moment they are called, so the table can be
 * installed before a campaign exists and need not be renewed when one is replaced. When the object
 * they need is absent they fall back to a fixed answer such as false, null, 0 or -1.
 * StartApplication installs the table just before it creates the CQorSound.
 */
#include "app/soundhost.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "creatures/playercreature.h"
#include "minigame/minigame.h"
#include "base/objectid.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "render/enginewindow.h"
#include "sound/qorsound.h"
#include "story/camerabehavior.h"
#include "world/area.h"

namespace
{

// Null while there is no application or no campaign; callers must also expect a campaign without a
// player.
CPlayerCreature* Player()
{
    return g_pAppBase && g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
}

uint64_t WorldTimeMs()
{
    if (!g_pAppBase || !g_pAppBase->m_pGameTimer)
        return 0;
    uint32_t day = 0, ms = 0;
    g_pAppBase->m_pGameTimer->GetWorldTime(day, ms);
    // The day is widened before the multiplication because the product outgrows 32 bits: day 50
    // alone gives 4,320,000,000 ms.
    return uint64_t(day) * 86400000u + ms;
}

} // namespace

void InstallGameSoundHooks()
{
    SoundHostHooks hooks;
    hooks.isGameWindowActive = [] { return IsGameWindowActive() != 0; };
    hooks.worldTimeMs = WorldTimeMs;
    hooks.isPlayerInConversation = [] {
        CPlayerCreature* player = Player();
        return player && player->GetConversationOwner() != kInvalidObjectId;
    };
    hooks.isPlayerInCombat = [] {
        CPlayerCreature* player = Player();
        return player && player->m_bInCombat != 0;
    };
    hooks.isMiniGameRunning = [] {
        return g_pAppBase && g_pAppBase->m_pCampaign && g_pAppBase->m_pCampaign->GetMiniGame() != nullptr;
    };
    hooks.playerSoundSource = []() -> CSoundSource* {
        CPlayerCreature* player = Player();
        return player ? player->GetSoundSource() : nullptr;
    };
    // Without options the volume counts as full, 100 percent, and not as muted.
    hooks.musicVolumePercent = [] {
        return g_pAppBase && g_pAppBase->m_pOptions ? int(g_pAppBase->m_pOptions->m_nMusicVolume) : 100;
    };
    hooks.movieVolumePercent = [] {
        return g_pAppBase && g_pAppBase->m_pOptions ? int(g_pAppBase->m_pOptions->m_nMovieVolume) : 100;
    };
    // `position` is written only when the answer is true, so the caller must not read it after
    // false.
    hooks.playerPosition = [](Vector* position) {
        CPlayerCreature* player = Player();
        if (!player || !player->HasPositional())
            return false;
        *position = player->GetPosition();
        return true;
    };
    hooks.playerShipPosition = [](Vector* position) {
        const CMiniGame* game = g_pAppBase && g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetMiniGame() : nullptr;
        return game != nullptr && game->GetPlayerShipPosition(position);
    };
    // The listener stays at the camera while the cutscene camera behaviour moves it.
    hooks.isCutsceneCameraActive = [] {
        return g_pAppBase && g_pAppBase->m_pCampaign &&
               g_pAppBase->m_pCampaign->GetCameraBehaviorType() == kCameraBehaviorCutscene;
    };
    // -1 means that no area is active; otherwise the number comes from the area's own lookup for
    // that point.
    hooks.listenerEnvironmentAt = [](const Vector& point) {
        CArea* area = g_pAppBase && g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetActiveArea() : nullptr;
        return area ? int(area->FindListenerSoundEnvironment(point)) : -1;
    };
    hooks.applyListenerEnvironment = [](int environment) {
        if (CArea* area = g_pAppBase && g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetActiveArea() : nullptr)
            area->GetListenerSoundEnvironment(environment);
    };
    // Answers false both for gender 0 and for a missing player. playerGender keeps the two apart
    // by answering -1 when there is no player.
    hooks.isPlayerFemale = [] {
        CPlayerCreature* player = Player();
        return player && player->GetGender() != 0;
    };
    hooks.isCreature = [](uint32_t id) {
        CGameObject* object = GameObjectServices::FindObject(id);
        return object && object->AsCreature();
    };
    // An id that finds no object, or an object that is not a creature, is ignored without a
    // report.
    hooks.playFaceTrack = [](uint32_t id, const CLipFile* lip, const CBipFile* bip) {
        CGameObject* object = GameObjectServices::FindObject(id);
        if (CCreature* creature = object ? object->AsCreature() : nullptr)
            creature->PlayFaceWeightTrack(lip, bip);
    };
    hooks.playerGender = [] {
        CPlayerCreature* player = Player();
        return player ? int(player->GetGender()) : -1;
    };
    // Cutscene speakers are looked up by tag; only a creature moves its face.
    hooks.findCreatureByTag = [](const CQorString& tag) {
        if (!g_pAppBase || !g_pAppBase->m_pCampaign)
            return kInvalidObjectId;
        const uint32_t id = g_pAppBase->m_pCampaign->GetObjectIdByTag(tag, 0, 0);
        // The id may belong to a door or another non-creature, or to nothing at all, so it is
        // passed on only after the object has been found and has proved to be a creature.
        CGameObject* object = GameObjectServices::FindObject(id);
        return object && object->AsCreature() ? id : kInvalidObjectId;
    };
    hooks.releaseCutsceneWait = [] {
        if (g_pAppBase && g_pAppBase->m_pCampaign)
            g_pAppBase->m_pCampaign->SetCutsceneWait(0);
    };
    hooks.realFrameTime = [] { return g_pAppBase ? g_pAppBase->m_fFrameTime : 0.0f; };
    InstallSoundHostHooks(hooks);
}
