// The fighting-style switch of the combat animation queue: the start pays the entry check, drops the
// styles held so far, asks for the new style's resource images, plays the transform animation and
// selects the new style; the finish, once the images are there, attaches the style's animation set to
// the models, charges the player the style's cost, records the change in the style history and makes
// the new style current. Between the two the creature has status 16.
#include "combat/combatanimqueue.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorresman.h"
#include "combat/combatstyles.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "render/screentext.h"
#include "story/camerabehaviormanager.h"
#include "story/combatcamera.h"

#include <cstring>
#include <strings.h>

namespace
{
// Status numbers as the creature's SetStatus, HasStatus and GetStatusParam take them. The start
// sets 16 and clears 28; the finish clears 16 again, and clears 67 once its parameter has gone
// into the history record.
constexpr int kSwitchStatusDying = 8;
constexpr int kSwitchStatusDead = 9;
constexpr int kSwitchStatusSwitching = 16;
constexpr int kSwitchStatusSwitchWanted = 28;
constexpr int kSwitchStatusNoStyleWeapon = 53;
constexpr int kSwitchStatusTransformParameter = 67;

// Used twice by the start: as the queued entry's animation and as the creature's block animation.
constexpr int32_t kSwitchTransformAnimation = 74;
// The row handed to CreateGameEffect together with the style's cost as its amount.
constexpr int32_t kSwitchStyleCostEffectRow = 55;
constexpr float kSwitchStyleCostDelay = 4.0f;
constexpr int32_t kSwitchAnimationSetMode = 9;
constexpr int32_t kSwitchCombatCameraSwitchMode = 5;
// Appearance rows whose "human" skeleton is not swapped when they transform.
constexpr int32_t kSwitchUnswappedAppearanceA = 48;
constexpr int32_t kSwitchUnswappedAppearanceB = 60;
// A "Transformation" value of -1 still writes the long history record but leaves both appearance
// values as they were found.
constexpr int32_t kSwitchNoTransformBookkeeping = -1;

// Takes a style-table index, not a position in the creature's own style list. The answer is null
// while there is no style table, so callers test it before reading a column.
const CStyleTableEntry* StyleRecord(int32_t style)
{
    const CCombatStyles* styles = CCombatStyles::Get();
    return styles != nullptr ? styles->GetStyleRecordAt(style) : nullptr;
}

// An integer column of the style's row in the fighting-style table; 0 when absent.
int32_t SwitchStyleRowValue(int32_t style, const char* column)
{
    // A missing table, a negative style and a missing column all read as 0, so a style without a
    // row counts as free and as no transformation.
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(CStyleTable::kStyleTableIndex) : nullptr;
    int32_t value = 0;
    if (table == nullptr || style < 0 || !table->GetInt(style, column, value))
        return 0;
    return value;
}

CQorString SwitchNameOf(const CResRef& name)
{
    CQorString text;
    name.CopyToString(text);
    return text;
}

// The resource image of a data name: "HD0:Data\<name>"; empty for a name that would leave the data folder.
CQorString SwitchImageName(const CResRef& name)
{
    // An unset name yields an empty path, which SwitchAddImage skips and SwitchImageState reports
    // as RESMAN_IMAGE_NONE. Callers may therefore pass a record's name without testing it first.
    if (!name.IsValid())
        return CQorString();
    const CQorString text = SwitchNameOf(name);
    if (!IsSafeArchiveRecordName(text.CStr()))
    {
        CQorString warning;
        warning.Format("Style resource image name '%s' refused", text.CStr());
        QOR_WARNING(warning.CStr());
        return CQorString();
    }
    return CQorString("HD0:Data\\") + text;
}

void SwitchAddImage(const CResRef& name, int32_t background)
{
    // The start asks with background 1 and the finish asks again with 0 for the same image.
    const CQorString image = SwitchImageName(name);
    if (!image.IsEmpty() && g_pResMan != nullptr)
        g_pResMan->AddResourceImage(image, background, 1);
}

// The state of a resource image; 0 for a refused name.
int32_t SwitchImageState(const CResRef& name)
{
    const CQorString image = SwitchImageName(name);
    return image.IsEmpty() || g_pResMan == nullptr ? RESMAN_IMAGE_NONE : g_pResMan->GetResourceImageState(image);
}

// The body and head models of a creature (either may be null).
void SwitchCreatureModels(CCreature& creature, Gob*& body, Gob*& head)
{
    // Without an anim base both pointers come back null; callers loop over the pair and skip the
    // null ones.
    CCreatureAnimBase* base = creature.GetCreatureAnimBase();
    body = base != nullptr ? base->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    head = base != nullptr ? base->GetModel(CANIMBASE_CREATURE_HEAD) : nullptr;
}

// The creature lets go of a style's resource images; nothing without a body or head model.
void SwitchReleaseStyleImages(CCreature& creature, int32_t style)
{
    creature.ReleaseStyleImages(style);
}
} // namespace

// First half of the switch. Both refusals return 0 before anything is changed, so a refused call
// leaves the queue and the creature as they were. After them the old style is noted, the new
// images are requested and the transform entry is queued. `listPosition` and `object` are only
// passed on to SelectStyleIndex.
int32_t CCombatAnimQueue::StartStyleSwitchAnimations(int32_t style, int32_t level, int32_t listPosition,
                                                     int32_t object)
{
    CCreature& creature = *m_pCreature;
    const bool player = creature.IsPlayer();
    if (player)
        AddScreenText("StartStyleSwitchAnimations", 10, 6, 3.0f);
    if (creature.IsDeadOrDying())
        return 0;
    // This only checks that the player can pay; the charge itself is made in
    // FinishStyleSwitchAnimations. Other creatures are never asked.
    if (player && SwitchStyleRowValue(style, "StyleCost") > 0 && creature.HasChiForStyle(style) == 0)
        return 0;

    // Unloading removes from the list: walk a copy.
    const CQorArrayList<int32_t> loaded = m_LoadedStyles;
    for (int32_t i = 0; i < loaded.GetCount(); ++i)
        UnloadStyleResources(loaded[i]);

    // With an empty style list the current style is -1, and the creature is not asked for an id.
    const int32_t current = creature.m_lstStyles.empty() ? -1 : creature.GetCurrentStyleId();
    m_nPrevStyle = current;
    // Listing the old style lets a later start unload it if the finish keeps it. A -1 may land in
    // the list too; UnloadStyleResources then does nothing but take it out again.
    m_LoadedStyles.AddUnique(current);
    // IsSwitchStyleLoaded reads this index while the switch waits for its images.
    m_nSwitchStyle = style;
    m_nSwitchStyleLevel = uint8_t(level);

    creature.SetStatus(kSwitchStatusSwitchWanted, 0, -1, 2.0f);
    creature.SetStatus(kSwitchStatusSwitching, 1, -1, 2.0f);
    // Cleared so that the finish requests the second image once more for the new style.
    creature.m_bStyleImageLoaded = 0;

    if (const CStyleTableEntry* record = StyleRecord(style))
    {
        // No validity test is needed here because SwitchAddImage drops an unset name. The third
        // image is wanted only when the record also names an animation set in its first field.
        SwitchAddImage(record->m_cSecondResImage, 1);
        if (record->m_cFirstResImage.IsValid())
            SwitchAddImage(record->m_cThirdResImage, 1);
    }

    // The flush has to come before QueueEntry, or it would take the transform entry with it.
    Flush(0, 0);
    creature.m_nBlockAnimation = int16_t(kSwitchTransformAnimation);
    CAnimQueueEntry transform;
    transform.m_nAnimation = kSwitchTransformAnimation;
    transform.m_nMove = -1;
    // The entry belongs to the style being left, with level 0 when there was none; move -1 means
    // that no fighting move goes with it.
    transform.m_nStyle = current;
    transform.m_nStyleLevel = creature.m_lstStyles.empty() ? 0 : creature.GetCurrentStyleLevel();
    transform.m_nKind = kKindTransform;
    QueueEntry(&transform, 0);
    m_bStyleSwitching = 1;

    creature.DetachStyleWeapons();
    if (const CStyleTableEntry* old = StyleRecord(current))
    {
        // A crust row of 0 or below means the old style has no crust in that place.
        for (const int32_t row : {old->m_nCrustRow1, old->m_nCrustRow2, old->m_nCrustRow3})
            if (row > 0)
                CCrustEffect::Remove(creature.GetObjectId(), row, 0);
    }
    // This selects the list entry only; SetCurrentStyleById is left to the finish.
    creature.SelectStyleIndex(listPosition, style, object);
    return 1;
}

// Polls the two images by different rules: the second one holds the switch up only while it is
// loading, the third one must have arrived.
bool CCombatAnimQueue::IsSwitchStyleLoaded()
{
    const CStyleTableEntry* record = StyleRecord(m_nSwitchStyle);
    // A style without a record has no images to wait for.
    if (record == nullptr)
        return true;
    // Any state but loading passes, so an image that was never requested or is absent does not
    // hold up the switch.
    if (record->m_cSecondResImage.IsValid() && SwitchImageState(record->m_cSecondResImage) == RESMAN_IMAGE_LOADING)
        return false;
    if (record->m_cFirstResImage.IsValid())
    {
        if (!record->m_cThirdResImage.IsValid())
            return false;
        // Stricter than above: a state of "none" also answers false, because the finish attaches
        // the animation set right after asking for this image.
        const int32_t state = SwitchImageState(record->m_cThirdResImage);
        if (state != RESMAN_IMAGE_READ_COMPLETE && state != RESMAN_IMAGE_READY)
            return false;
    }
    return true;
}

// Second half of the switch, to be run once IsSwitchStyleLoaded agrees. It works on the `style` it
// is given, not on m_nSwitchStyle, and `level` has no effect. The old style's resources go first,
// then the new set, the cost, the history and the current style follow, and status 16 is cleared
// near the end.
void CCombatAnimQueue::FinishStyleSwitchAnimations(int32_t style, int32_t level)
{
    CCreature& creature = *m_pCreature;
    CPlayerCreature* player = creature.AsPlayerCreature();
    // The flag is good for one finish. A style kept this way stays in m_LoadedStyles, so the next
    // start unloads it.
    if (m_bKeepPrevStyle)
        m_bKeepPrevStyle = 0;
    else
        UnloadStyleResources(m_nPrevStyle);

    const CStyleTableEntry* record = StyleRecord(style);
    if (record != nullptr)
    {
        if (record->m_cSecondResImage.IsValid() && creature.m_bStyleImageLoaded == 0)
        {
            SwitchAddImage(record->m_cSecondResImage, 0);
            creature.m_bStyleImageLoaded = 1;
        }
        if (record->m_cFirstResImage.IsValid() && record->m_cThirdResImage.IsValid())
        {
            SwitchAddImage(record->m_cThirdResImage, 0);
            const CQorString set = SwitchNameOf(record->m_cFirstResImage);
            Gob* body = nullptr;
            Gob* head = nullptr;
            SwitchCreatureModels(creature, body, head);
            for (Gob* model : {body, head})
            {
                // A model that already has the set is skipped, which also keeps the style record
                // from being acquired twice for it.
                if (model == nullptr || model->HasAddAnimationModel(set.CStr()))
                    continue;
                // One acquire per model that gets the set: body and head together make two, and
                // UnloadStyleResources gives back one for each model it strips.
                if (CCombatStyles* styles = CCombatStyles::Get())
                    styles->AcquireStyleRecord(style);
                model->AddAnimationModel(set.CStr(), kSwitchAnimationSetMode);
            }
        }
    }

    // The player pays for a style with a cost: a delayed effect on the game clock.
    uint64_t effectId = 0;
    // Becomes true only when a cost effect was really created, which needs a player, a cost of at
    // least 1 and a campaign. The history below is rewritten only in that case.
    bool charged = false;
    if (player != nullptr)
    {
        const int32_t cost = SwitchStyleRowValue(style, "StyleCost");
        ICampaign* campaign = GameObjectServices::GetCampaign();
        // A style with a cost of 20 creates row 55 with amount 20, applied with a delay of 4.0.
        CGameEffect* effect = cost >= 1 && campaign != nullptr ? campaign->CreateGameEffect(kSwitchStyleCostEffectRow, cost)
                                                               : nullptr;
        if (effect != nullptr)
        {
            effect->SetCreator(player->GetObjectId());
            effect->m_fDelay = kSwitchStyleCostDelay;
            effect->m_bScripted = 1;
            // The id is read before the effect is handed to ApplyEffect; the history record keeps
            // this id and not the pointer.
            effectId = effect->m_nId;
            charged = true;
            player->ApplyEffect(effect, 0, 0);
        }
        if (CBehaviorCombatCamera* camera =
                player->m_pCameraManager != nullptr ? player->m_pCameraManager->GetCombatCamera() : nullptr;
            camera != nullptr && camera->GetCameraMode() == kSwitchCombatCameraSwitchMode)
            camera->SetCameraMode(0, false);
    }

    // The history keeps one record: the last switch's values carry into the new one.
    int32_t prevStyle = -1;
    uint64_t lastEffectId = 0;
    int32_t prevAppearance = -1;
    int32_t spare = -1;
    // Must run before DeleteAll, since `last` points at a record in that list. With no record the
    // defaults of -1 and 0 stay.
    if (const CStyleChangeRecord* last = creature.m_StyleChanges.GetLast())
        last->GetValues(&prevStyle, &lastEffectId, &prevAppearance, &spare);
    // Runs for every finish, so a switch that charged nothing leaves the history empty.
    creature.m_StyleChanges.DeleteAll();
    if (charged)
    {
        // With no earlier record the creature's own previous style id fills in.
        if (prevStyle == -1)
            prevStyle = int32_t(creature.m_nPreviousStyleId);
        const int32_t transformation = SwitchStyleRowValue(style, "Transformation");
        if (transformation == 0)
        {
            creature.m_StyleChanges.Append(std::make_unique<CStyleChangeRecord>(style, prevStyle, effectId), 0);
        }
        else
        {
            int32_t appearance = creature.GetAppearanceType();
            const int32_t value = creature.m_nTransformWord;
            // The last record's previous appearance wins over the creature's transform word. If
            // the record gave 12, `previous` is 12; if it gave -1, the word is used.
            int32_t previous = prevAppearance != -1 ? prevAppearance : value;
            if (player != nullptr)
                D3DLogPrintf("FinishStyleSwitchAnimations: Setting Previous Appearance to: %i (or %i) "
                             "(C->Apprnce:%i %i) PS:%i s:%i\n",
                             previous, value, appearance, value, prevStyle, style);
            if (transformation != kSwitchNoTransformBookkeeping)
            {
                CQorString skeleton;
                const C2DA* appearances =
                    g_pRules != nullptr ? g_pRules->GetTable(CCreature::kAppearanceTable) : nullptr;
                const bool human = appearances != nullptr && appearances->GetString(appearance, "Skeleton", skeleton) &&
                                   strcasecmp(skeleton.CStr(), "human") == 0;
                if (human && appearance != kSwitchUnswappedAppearanceA && appearance != kSwitchUnswappedAppearanceB)
                {
                    // Puts the human form into `previous`, the appearance to go back to. With a
                    // human appearance 10 and previous 30, the record gets appearance 30 and
                    // previous 10.
                    std::swap(appearance, previous);
                    D3DLogPrintf("****\n*\nFinishStyleSwitchAnimations: ERROR Swapping appearances to ensure can "
                                 "transform back.(%i,%i) \n*\n****\n",
                                 previous, appearance);
                }
                else if (previous == appearance)
                {
                    // Equal values would leave nothing to change back to, so the player's original
                    // appearance takes the place of `previous`.
                    previous = player != nullptr ? player->m_nPlayerOrigApp : previous;
                    D3DLogPrintf("****\n*\nFinishStyleSwitchAnimations: ERROR Fixing previous appearence to "
                                 "creature original appearence.(%i,%i) \n*\n****\n",
                                 previous, appearance);
                }
            }
            // The record takes the parameter of status 67, so it has to be built before that
            // status is cleared below.
            creature.m_StyleChanges.Append(
                std::make_unique<CStyleChangeRecordLong>(style, prevStyle, effectId, appearance, previous,
                                                         creature.GetStatusParam(kSwitchStatusTransformParameter)),
                0);
            creature.SetStatus(kSwitchStatusTransformParameter, 0, -1, 2.0f);
        }
    }

    if (!creature.HasStatus(kSwitchStatusNoStyleWeapon))
        creature.UpdateStyleWeapon(1);
    creature.SetCurrentStyleById(style);
    creature.OnCurrentStyleChanged(style);
    creature.SetStatus(kSwitchStatusSwitching, 0, -1, 2.0f);
    (void)level;

    // The flush comes after the new style is current, and the ready animation after the flush, so
    // that it is not dropped. Out of a fight no ready animation is started here.
    Flush(0, 0);
    if (creature.m_bInCombat != 0)
        PlayReady(-1.0f);
    // Asks the creature for its current style instead of trusting the parameter. Only the third
    // crust row is created here, though the start removes all three.
    if (const CStyleTableEntry* now = StyleRecord(creature.GetCurrentStyleId()); now != nullptr && now->m_nCrustRow3 > 0)
        CCrustEffect::Create(now->m_nCrustRow3, creature.GetObjectId(), 0, -2, 1, 0, 1);
}

// Counterpart of the attaching part of the finish. A negative style or a creature without an anim
// base skips the resources, but the style still leaves m_LoadedStyles.
void CCombatAnimQueue::UnloadStyleResources(int32_t style)
{
    CCreature& creature = *m_pCreature;
    if (creature.GetCreatureAnimBase() != nullptr && style >= 0)
    {
        const CStyleTableEntry* record = StyleRecord(style);
        Gob* body = nullptr;
        Gob* head = nullptr;
        SwitchCreatureModels(creature, body, head);
        if (record != nullptr && record->m_cFirstResImage.IsValid())
        {
            const CQorString set = SwitchNameOf(record->m_cFirstResImage);
            for (Gob* model : {body, head})
            {
                // Only a model that holds the set gives a style record back, which keeps releases
                // matched to the acquires made when the set was attached.
                if (model == nullptr || !model->HasAddAnimationModel(set.CStr()))
                    continue;
                model->RemoveAnimationModel(set.CStr());
                if (CCombatStyles* styles = CCombatStyles::Get())
                    styles->ReleaseStyleRecord(style);
            }
        }
        SwitchReleaseStyleImages(creature, style);
        // Out of a fight nothing queued behind what plays may still need the set.
        if (creature.m_bInCombat == 0)
        {
            for (const uint8_t slot : {uint8_t(CANIMBASE_CREATURE_BODY), uint8_t(CANIMBASE_CREATURE_HEAD)})
                if (CAnimChannels* channels = creature.GetAnimBase()->GetChannels(slot))
                    channels->Play("", 1.0f, kAnimPlayDropQueued, 0.0f, -1.0f);
        }
    }
    // The style may be missing from the list, for example when the finish unloads a previous style
    // already taken out; then nothing is removed.
    const int32_t index = m_LoadedStyles.IndexOf(style);
    if (index >= 0)
        m_LoadedStyles.RemoveAt(index);
}
