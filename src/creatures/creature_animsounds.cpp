// The sounds a creature's body model asks for from its animations: swings, attack voices, footsteps, body
// falls, jumps and the odd scripted cue, each gated by the sound limiter of its category; and the run-turn
// flag the "runtranl"/"runtranr" events switch.
#include "creatures/creature.h"

#include "base/2da.h"
#include "combat/animqueuering.h"
#include "combat/combatcd.h"
#include "combat/crusteffect.h"
#include "combat/effectlodmanager.h"
#include "combat/styleanimstorage.h"
#include "gui/guipanelmanager.h"
#include "scene/camera.h"
#include "scene/cdvolume.h"
#include "objects/icampaign.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"
#include "combat/rules.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "sound/qorsound.h"
#include "world/area.h"
#include "world/room.h"

#include <array>

namespace
{
constexpr int32_t kSurfaceTable = 0;
constexpr int32_t kFootstepSoundTable = 1;
constexpr int32_t kBodyFallSoundTable = 50;

// Sound limiter categories.
constexpr int32_t kLimitFootstep = 0;
constexpr int32_t kLimitAttackVoice = 1;
constexpr int32_t kLimitSwing = 2;
constexpr int32_t kLimitBodyFall = 3;

// This bit lives in m_nAnimModFlags, which GetAnimationModFlags ORs into its result. Once set, it
// therefore stays in force across animations until something clears it.
constexpr int32_t kRunTurnFlag = 8;
// Footprints and the dust of a fall: a self-destroying crust of the surface's "Footstep" model, lifted
// just off the face, within 15 units of the camera.
constexpr float kSoundNoGround = -9.0f;
constexpr float kSoundCrustLift = 0.01f;
constexpr int32_t kSoundFootprintLod = 1;
constexpr int32_t kSoundFootprintMs = 1200;
// The square of 15, so OnFootstep can compare it with a squared distance and needs no square root.
constexpr float kSoundFootprintRangeSq = 225.0f;
// A "no chi" entry of the sound set at most this often; the GUI's short sound in between.
constexpr int32_t kSoundNoChiRepeatSeconds = 5;
constexpr int32_t kSoundNoChiEntry = 10;
constexpr int32_t kSoundNoChiGuiSound = 13;
// Crust rows of the block, the block hit and the slam (normal, large creature).
constexpr int32_t kSoundBlockCrust = 141;
constexpr int32_t kSoundLargeBlockCrust = 190;
constexpr int32_t kSoundBlockHitCrust = 183;
constexpr int32_t kSoundLargeBlockHitCrust = 189;
constexpr int32_t kSoundSlamFxCrust = 182;
constexpr int32_t kSoundLargeSlamFxCrust = 191;
constexpr int kSoundStatusBlocking = 17;
constexpr int kSoundStatusNoSlamCrust = 89;
// Fighter volumes of the lower legs.
constexpr int32_t kSoundLeftFootShape = 5;
constexpr int32_t kSoundRightFootShape = 7;
constexpr int kStatusSilencedHits = 39;
constexpr int kStatusSilenced = 56;

// The registrations outlive nothing: they go with the model, so the creature keeps no handle.
constexpr int32_t kEventTime = 10;
constexpr uint8_t kEventOnce = 1;

// Indexed directly by the parameter of the "snd_swing" event, so the order is fixed by the
// animations' data: 0 is "cb_sw_unarmed1", 11 is "cb_sw_pole1", 28 is "cb_sw_golemvesk3". The null
// entries at 23 to 25 only hold the places of the appearance's own cues; GetSwingCueName answers
// those before it reads this array.
constexpr std::array<const char*, 29> kSwingCues = {
    "cb_sw_unarmed1",    "cb_sw_unarmed2",    "cb_sw_unarmed3",    "cb_sw_unarmed4",    "cb_sw_unarmed5",
    "cb_sw_smallsword1", "cb_sw_smallsword2", "cb_sw_smallsword3", "cb_sw_largesword1", "cb_sw_largesword2",
    "cb_sw_largesword3", "cb_sw_pole1",       "cb_sw_pole2",       "cb_sw_pole3",       "cb_sw_smallblunt1",
    "cb_sw_smallblunt2", "cb_sw_smallblunt3", "cb_sw_largeblunt1", "cb_sw_largeblunt2", "cb_sw_largeblunt3",
    "cb_sw_smallblunt1", "cb_sw_smallblunt1", "cb_sw_smallblunt1", nullptr,             nullptr,
    nullptr,             "cb_sw_golemvesk1",  "cb_sw_golemvesk2",  "cb_sw_golemvesk3"};
// Swing parameters 23..25 name the appearance's own swing cues.
constexpr int32_t kOwnSwingFirst = 23;
constexpr int32_t kOwnSwingLast = 25;

// The user value is an object id packed into a pointer, not an address, and must not be
// dereferenced. Looking the id up for each event means that a creature that is no longer found
// gives null, and the event is dropped.
CCreature* EventCreature(void* user)
{
    CGameObject* pObject = GameObjectServices::FindObject(uint32_t(reinterpret_cast<uintptr_t>(user)));
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// Turns a member function into the plain function pointer that an animation event takes. The
// handler is a template argument because the single user value is already spent on the creature's
// id.
template <void (CCreature::*Handler)(int32_t)> void OnSoundEvent(Gob*, const char*, void* user, int32_t parameter)
{
    if (CCreature* pCreature = EventCreature(user))
        (pCreature->*Handler)(parameter);
}

// Footsteps need their own adapter because OnFootstep has to know which model raised the event.
// The parameter is folded to a foot index: 0 stays 0, any other value becomes 1.
void OnFootstepEvent(Gob* pModel, const char*, void* user, int32_t parameter)
{
    if (CCreature* pCreature = EventCreature(user))
        pCreature->OnFootstep(pModel, parameter != 0 ? 1 : 0);
}

const C2DA* RulesTable(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

// A missing rules object, table or cell gives an empty string, so callers test only for emptiness
// and need not tell these cases apart.
CQorString TableString(int32_t table, int32_t row, const char* column)
{
    CQorString value;
    if (const C2DA* pTable = RulesTable(table); pTable == nullptr || !pTable->GetString(row, column, value))
        return CQorString();
    return value;
}

// The fallback covers a missing table as well as an unreadable cell. Callers choose a value that
// means "none" for them, such as -1 for a type that is later used as a row.
int32_t TableInt(int32_t table, int32_t row, const char* column, int32_t fallback)
{
    int32_t value = fallback;
    if (const C2DA* pTable = RulesTable(table); pTable == nullptr || !pTable->GetInt(row, column, value))
        return fallback;
    return value;
}

// The walk-mesh face under a point of the active area, its surface row and its height there.
struct SoundGroundUnder
{
    const CRoomWalkMesh* pMesh = nullptr;
    int32_t face = -1;
    int32_t surface = 0;
    float height = kSoundNoGround;
};

// False without a room or a face under the point.
bool FindSoundGroundUnder(const Vector& point, SoundGroundUnder& ground)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    const CRoom* pRoom = pArea != nullptr ? pArea->GetRoomAtPoint(point, nullptr, nullptr) : nullptr;
    const CRoomWalkMesh* pMesh = pRoom != nullptr ? pRoom->GetWalkMesh() : nullptr;
    if (pMesh == nullptr)
        return false;
    const int32_t face = pMesh->GetFaceAtPoint(point, 0, 0, Vector{1.0f, 1.0f, 0.0f});
    if (face < 0)
        return false;
    // The result is filled in only after both the mesh and the face were found, so a failed search
    // leaves the caller's defaults untouched.
    ground.pMesh = pMesh;
    ground.face = face;
    // The surface row sits above the low four bits of the face material, which are dropped here: a
    // material of 0x35 gives row 3.
    ground.surface = int32_t(pMesh->GetFaceMaterial(face) >> 4);
    ground.height = pMesh->GetHeightAtPoint(point.x, point.y, point.z, 0, 0);
    return true;
}

} // namespace

// The events are registered on the body model that is bound at the time of the call, so the
// binding must be in place first. Without a body model nothing is registered, and a body model
// bound later needs a call of its own.
void CCreature::AddSoundAnimationEvents()
{
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return;
    struct Registration
    {
        const char* name;
        AnimationEventCallback handler;
    };
    const Registration registrations[] = {
        {"Land", &OnSoundEvent<&CCreature::OnLand>},
        {"snd_jump", &OnSoundEvent<&CCreature::OnSoundJump>},
        {"Footstep", &OnFootstepEvent},
        {"snd_attack", &OnSoundEvent<&CCreature::OnSoundAttack>},
        {"snd_swing", &OnSoundEvent<&CCreature::OnSoundSwing>},
        {"snd_soundset", &OnSoundEvent<&CCreature::OnSoundSoundSet>},
        {"snd_wpn_gnd", &OnSoundEvent<&CCreature::OnSoundWeaponGround>},
        {"snd_ambient", &OnSoundEvent<&CCreature::OnSoundAmbient>},
        {"runtranl", &OnSoundEvent<&CCreature::OnRunTurnLeft>},
        {"runtranr", &OnSoundEvent<&CCreature::OnRunTurnRight>},
    };
    // The id is passed instead of the creature's address, so an event that fires late cannot reach
    // a dead object through it; EventCreature does the reverse conversion.
    void* user = reinterpret_cast<void*>(uintptr_t(GetObjectId()));
    for (const Registration& registration : registrations)
        pBody->AddAnimationEvent(registration.handler, registration.name, user, kEventTime, kEventOnce);
}

// Only asks and records nothing: a caller that does play must report it with NotePlayed. True also
// implies that g_pSound exists, which is why the callers use it afterwards without a check. The
// player's creature, its current target and large creatures ask as privileged.
bool CCreature::SoundLimiterAllows(int32_t category) const
{
    if (g_pSound == nullptr)
        return false;
    const CCreature* pPlayerCreature = GameObjectServices::GetPlayerCreature();
    const bool privileged = pPlayerCreature == this ||
                            (pPlayerCreature != nullptr && pPlayerCreature->GetCurrentTarget() == this) ||
                            IsLargeCreature();
    return g_pSound->GetLimiter().CanPlay(category, privileged);
}

void CCreature::OnSoundWeaponGround(int32_t)
{
    SoundSource_PlayOneShotCue("SND_wpn_gnd", -1);
}

void CCreature::OnSoundSoundSet(int32_t parameter)
{
    // Maps the event's parameter to a sound set entry: 0 plays entry 2, 1 plays 17, 2 plays 21 and
    // 3 plays 14. Other values are ignored.
    constexpr std::array<int32_t, 4> kEntries = {2, 17, 21, 14};
    if (parameter >= 0 && parameter < int32_t(kEntries.size()))
        SoundSource_PlaySoundSet(kEntries[size_t(parameter)]);
}

void CCreature::OnSoundAmbient(int32_t parameter)
{
    constexpr std::array<const char*, 3> kCues = {"amb_clap", "pl_musket_fire", "dog"};
    if (parameter >= 0 && parameter < int32_t(kCues.size()))
        SoundSource_PlayOneShotCue(kCues[size_t(parameter)], -1);
}

void CCreature::OnSoundJump(int32_t)
{
    SoundSource_PlayOneShotCue("genconcutscene", -1);
}

void CCreature::OnSoundAttack(int32_t)
{
    if (!SoundLimiterAllows(kLimitAttackVoice))
        return;
    PlayAttackVoice();
    g_pSound->GetLimiter().NotePlayed(kLimitAttackVoice);
}

// Plays entry 1 on most calls and entry 2 whenever the countdown has run out. The countdown moves
// per call, not with time, and OnSoundAttack calls this only after the limiter agrees, so refused
// attacks do not use it up.
void CCreature::PlayAttackVoice()
{
    if (m_nAttackSoundCountdown <= 0)
    {
        // Gives 15, 17, 19, 21 or 23. After a 15, the next fifteen calls play entry 1 and the
        // sixteenth plays entry 2 again.
        m_nAttackSoundCountdown = 15 + 2 * (crt::rand() % 5);
        SoundSource_PlaySoundSet(2);
        return;
    }
    --m_nAttackSoundCountdown;
    SoundSource_PlaySoundSet(1);
}

CQorString CCreature::GetSwingCueName(int32_t parameter) const
{
    if (parameter < 0 || parameter >= int32_t(kSwingCues.size()))
        return CQorString();
    // This range must be handled before the array is read, since its entries there are null.
    if (parameter >= kOwnSwingFirst && parameter <= kOwnSwingLast)
    {
        const CQorString prefix = TableString(kAppearanceTable, GetAppearanceType(), "SwingSound");
        if (prefix.IsEmpty())
            return CQorString();
        // Own cues are numbered from 1: parameter 23 gives '0' + 23 - 22, which is "1", and 25
        // gives "3". The digit is appended to the appearance's prefix.
        const char digit[2] = {char('0' + parameter - (kOwnSwingFirst - 1)), '\0'};
        return prefix + CQorString(digit);
    }
    return CQorString(kSwingCues[size_t(parameter)]);
}

void CCreature::OnSoundSwing(int32_t parameter)
{
    if (!SoundLimiterAllows(kLimitSwing))
        return;
    const CQorString cue = GetSwingCueName(parameter);
    // Leaving before NotePlayed keeps a swing without a cue from counting against the limiter.
    if (cue.IsEmpty())
        return;
    SoundSource_PlayOneShotCue(cue.CStr(), -1);
    g_pSound->GetLimiter().NotePlayed(kLimitSwing);
}

// Works in two independent halves, the step's sound and then its footprint. A sound that is
// refused or has no cue does not stop the print, but without ground under the creature there is
// neither.
void CCreature::OnFootstep(const Gob* pModel, int32_t foot)
{
    // The head model carries the same walk; its steps would be heard twice.
    const Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pModel == nullptr || pModel != pBody)
        return;
    SoundGroundUnder ground;
    if (!FindSoundGroundUnder(GetPosition(), ground))
        return;
    const CQorString material = TableString(kSurfaceTable, ground.surface, "Name");
    const int32_t type = TableInt(kAppearanceTable, GetAppearanceType(), "FootstepType", -1);
    // A rolling creature (a wheel, a ball) makes no steps to hear, but still leaves its tracks.
    if (!material.IsEmpty() && type >= 0 && SoundLimiterAllows(kLimitFootstep) &&
        TableInt(kFootstepSoundTable, type, "Rolling", 0) == 0)
    {
        // The row is the creature's footstep type and the column is the name of the surface, so a
        // new surface name needs a column of that name in this table to be heard.
        const CQorString cue = TableString(kFootstepSoundTable, type, material.CStr());
        if (!cue.IsEmpty())
        {
            SoundSource_PlayOneShotCue(cue.CStr(), -1);
            g_pSound->GetLimiter().NotePlayed(kLimitFootstep);
        }
    }
    // Footprints are decoration: only near the camera, with room for them, and never in a fight.
    if (!CEffectLodManager::HasRoom() || !CEffectLodManager::HasRoom())
        return;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    ICamera* pCamera = pCampaign != nullptr ? pCampaign->GetCamera() : nullptr;
    // Without a camera the distance cannot be judged, so no print is made.
    if (pCamera == nullptr || Vector::LengthSquared(pCamera->GetPosition() - GetPosition()) > kSoundFootprintRangeSq)
        return;
    // It is the player's combat state that counts here, not this creature's: while the player
    // fights, no creature leaves prints.
    const CCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer != nullptr && pPlayer->m_bInCombat != 0)
        return;
    // Despite its name, the call yields the resource that is handed to the crust effect below as
    // its model, not a sound. An invalid one means that this face takes no prints.
    const CResRef crust = ground.pMesh->GetFootstepSound(ground.face);
    if (!crust.IsValid())
        return;
    Vector at = GetFootPosition(foot);
    // With a known ground height, the print is laid on the ground whatever the foot's own height:
    // ground at 2.0 puts it at 2.01. Otherwise it keeps the z of the foot position.
    if (ground.height != kSoundNoGround)
        at.z = ground.height + kSoundCrustLift;
    CCrustEffect::CreateFireAndForget(crust, at, kSoundFootprintLod, kSoundFootprintMs, GetOrientation());
}

// Takes the same path as a footstep, with the body fall type and table. The dust is not subject to
// the camera, effect room and combat checks that footprints go through.
void CCreature::OnLand(int32_t)
{
    SoundGroundUnder ground;
    if (!FindSoundGroundUnder(GetPosition(), ground))
        return;
    if (SoundLimiterAllows(kLimitBodyFall))
    {
        const CQorString material = TableString(kSurfaceTable, ground.surface, "Name");
        const int32_t type = TableInt(kAppearanceTable, GetAppearanceType(), "BodyFallType", -1);
        // A missing surface name or a negative type skips the lookup, so -1 is never used as a
        // row.
        const CQorString cue =
            material.IsEmpty() || type < 0 ? CQorString() : TableString(kBodyFallSoundTable, type, material.CStr());
        if (!cue.IsEmpty())
        {
            SoundSource_PlayOneShotCue(cue.CStr(), -1);
            g_pSound->GetLimiter().NotePlayed(kLimitBodyFall);
        }
    }
    // The dust of the fall shows whether or not its sound was let through.
    const CResRef crust = ground.pMesh->GetFootstepSound(ground.face);
    if (!crust.IsValid())
        return;
    Vector at = GetPosition();
    if (ground.height != kSoundNoGround)
        at.z = ground.height + kSoundCrustLift;
    CCrustEffect::CreateFireAndForget(crust, at, kSoundFootprintLod, kSoundFootprintMs, Vector{0.0f, 0.0f, 0.0f});
}

// Left sets the flag and right clears it, so the two events act as a pair on one bit and leave the
// other modifier bits alone.
void CCreature::OnRunTurnLeft(int32_t)
{
    m_nAnimModFlags |= kRunTurnFlag;
}

void CCreature::OnRunTurnRight(int32_t)
{
    m_nAnimModFlags &= ~kRunTurnFlag;
}

// Lets through only entries 4 and 13, and either of the two silencing statuses mutes them. The
// sound limiter is not asked.
void CCreature::PlaySoundSetEvent(int32_t entry)
{
    if (entry != 4 && entry != 13)
        return;
    if (HasStatus(kStatusSilenced) || HasStatus(kStatusSilencedHits))
        return;
    SoundSource_PlaySoundSet(entry);
}

// Prefers the centre of the fighter shape of that lower leg. SetAnimBase drops the shapes, so the
// fallback must work at any time: it is the creature's position moved by half its orientation
// vector, the same point for both feet.
Vector CCreature::GetFootPosition(int32_t foot) const
{
    if (m_pFighterShapes != nullptr && (foot == 0 || foot == 1))
    {
        if (const CdVolume* pPart = m_pFighterShapes->GetPart(foot == 0 ? kSoundLeftFootShape : kSoundRightFootShape))
            return pPart->GetCentre();
    }
    CCreature& self = const_cast<CCreature&>(*this);
    return self.GetPosition() + self.GetOrientation() * 0.5f;
}

void CCreature::PlayNoChiSound()
{
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    // Whole seconds, with the fraction cut off. The gap is thus measured between truncated values:
    // 100.9 and 105.0 count as 5 seconds apart.
    const int32_t now = pTimer != nullptr ? int32_t(pTimer->GetTime() / 1000000u) : 0;
    // If the entry last played at second 100, a call at 103 gets the GUI sound and one at 105
    // plays the entry again.
    if (now - m_nLastNoChiSoundTime < kSoundNoChiRepeatSeconds)
    {
        if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
            pGui->PlaySound(kSoundNoChiGuiSound);
        return;
    }
    SoundSource_PlaySoundSet(kSoundNoChiEntry);
    // Stored only when the entry itself plays. The GUI sound does not move the time, so repeated
    // attempts cannot put the entry off for ever.
    m_nLastNoChiSoundTime = now;
}

int32_t CCreature::PlaySourceCue(const char* cueName, CSoundCue* pCue, int32_t variation)
{
    return m_SoundSource.PlayCue(pCue, cueName, variation, -1.0f, 0);
}

// The search comes first so that several hits on one block share a running crust and do not stack
// copies of it.
void CCreature::StartBlockHitCrust()
{
    const int32_t row = IsLargeCreature() ? kSoundLargeBlockHitCrust : kSoundBlockHitCrust;
    if (CCrustEffect::Find(GetObjectId(), row) == nullptr)
        CCrustEffect::Create(row, GetObjectId(), 1, -1, 1, 0, 1);
}

// Acts only while the creature has the blocking status and the crust for its size is present. The
// crust is removed by way of its "shatter" name, not by the plain Remove that OnHitOff uses.
void CCreature::ShatterBlockCrust()
{
    const int32_t row = IsLargeCreature() ? kSoundLargeBlockCrust : kSoundBlockCrust;
    if (HasStatus(kSoundStatusBlocking) && CCrustEffect::Find(GetObjectId(), row) != nullptr)
        CCrustEffect::RemoveNamed(GetObjectId(), row, CQorString("shatter"), 0);
}

void CCreature::OnHitOn()
{
    // The combat manager's checks of this creature hit from now on (a creature with status 55 is left
    // alone there).
    OnHitOnEvent();
}

void CCreature::OnHitOff()
{
    OnHitOffEvent();
    // The swing's own crust ends with its hit window.
    const int32_t animation = m_pAnimQueue != nullptr ? m_pAnimQueue->GetCurrentAnimation() : -1;
    // Without a current animation or any style there is no style record to look up, so there is no
    // crust to end.
    if (animation == -1 || m_lstStyles.empty())
        return;
    const CStyleAnim* pRecord = CAnimQueueRing::FindAnimRecord(GetCurrentStyleId(), animation);
    // Crust rows count from 1 in this field; zero or less means that the move has no crust of its
    // own.
    if (pRecord != nullptr && pRecord->m_nMoveCrust >= 1)
        CCrustEffect::Remove(GetObjectId(), pRecord->m_nMoveCrust, 0);
}

// Unlike StartBlockHitCrust, this does not look for a running crust first, so each slam asks for a
// new one.
void CCreature::OnSlamEffect()
{
    if (HasStatus(kSoundStatusNoSlamCrust))
        return;
    CCrustEffect::Create(IsLargeCreature() ? kSoundLargeSlamFxCrust : kSoundSlamFxCrust, GetObjectId(), 1, -2, 1, 0, 1);
}
