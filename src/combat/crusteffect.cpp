/*
 * Runs crusts, sets of effect models with sound, rumble, camera shake and creature effects, each
 * either hung from a creature's body or stood in the area. Create builds the elements from a table
 * row, then Start puts the crust in its first phase; UpdateAll, called once per frame, carries it
 * through impact, duration and cessation by way of SetPhase. Two lists own the crusts: the live
 * one, which UpdateAll walks, and the postponed one, whose crusts wait untouched until Resume
 * builds them anew. Ending a crust and freeing it are separate steps: End and Destroy change the
 * phase of a live crust, and the sweep at the end of UpdateAll deletes the ended ones. Code that
 * holds a crust pointer across frames therefore has to ask IsLive before using it.
 */
#include "combat/crusteffect.h"

#include "base/2da.h"
#include "base/objectid.h"
#include "base/qordebug.h"
#include "combat/ampeffect.h"
#include "combat/effectlodmanager.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "combat/visualeffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelrecords.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "sound/qorsound.h"
#include "sound/soundcue.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

CCrustEffectColumns g_CrustEffectColumns;
// Counts constructed crusts, live and postponed together, by constructor and destructor. Create
// and CreateFireAndForget refuse at kMaxCrusts, so postponed crusts use up places too.
int32_t CCrustEffect::s_nExisting = 0;

namespace
{
constexpr int32_t kCrustVfxTable = 7;
constexpr int32_t kCrustTable = 37;
constexpr int32_t kCrustMaterialTable = 38;
constexpr int32_t kCrustAppearanceNodeTable = 39;
constexpr int32_t kCrustRampTable = 110;
// Play modes of the element animations: once (impact, cessation) and looping (duration).
constexpr int32_t kCrustPlayOnce = 65;
constexpr int32_t kCrustPlayLoop = 64;
// Stage numbers handed to the sound system with the crust's sound name. The cessation has no
// constant here: it passes m_nCessationStage, which is 0 after a restart and 3 after RemoveNamed.
constexpr int32_t kCrustStageLoop = 1;
constexpr int32_t kCrustStageImpact = 2;
// Crust rows that the level of detail never trims, whatever their class.
constexpr int32_t kCrustUntrimmedRowA = 19;
constexpr int32_t kCrustUntrimmedRowB = 41;
// A re-created crust's elements follow their owner only when it moved further than this.
constexpr float kCrustMoveDistance = 0.5f;
// The ground under an element that orients with it is looked for this far above and below it.
constexpr float kCrustGroundReach = 10.0f;

// Owns its crusts through raw pointers: whoever erases one must delete it or move it to the
// postponed list. As a function-local static, the list is built on first use, whatever the
// start-up order of other globals.
std::vector<CCrustEffect*>& CrustLiveList()
{
    static std::vector<CCrustEffect*> list;
    return list;
}

std::vector<CCrustEffect*>& CrustPostponedList()
{
    static std::vector<CCrustEffect*> list;
    return list;
}

bool CrustsEnabled()
{
    return g_bEnableCrustEffects != 0;
}

bool CrustGoreOn()
{
    // Without an options object gore counts as on, so the normal models are used.
    IGameOptions* pOptions = GameObjectServices::GetOptions();
    return pOptions == nullptr || pOptions->GetGore() != 0;
}

C2DA* CrustTable(int32_t index)
{
    // Null while there are no rules, so callers test the result before they read from it.
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

// Cells by column label (a table swapped since start-up would make kept column positions wrong).
bool CrustCellString(const C2DA* pTable, int32_t row, const char* label, CQorString& out)
{
    out = CQorString();
    return pTable != nullptr && pTable->GetString(row, label, out);
}

// The fallback covers a missing table as well as a cell that cannot be read. It must be a value
// that means nothing to the caller, such as -1 for a rumble pattern or 0 for a shake.
int32_t CrustCellInt(const C2DA* pTable, int32_t row, const char* label, int32_t fallback)
{
    int32_t value = fallback;
    return pTable != nullptr && pTable->GetInt(row, label, value) ? value : fallback;
}

float CrustCellFloat(const C2DA* pTable, int32_t row, const char* label)
{
    float value = 0.0f;
    return pTable != nullptr && pTable->GetFloat(row, label, value) ? value : 0.0f;
}

Gob* CrustBodyModel(CGameObject* pObject)
{
    CAnimBase* pBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    return pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

Vector CrustPositionOf(CGameObject* pObject)
{
    return pObject != nullptr && pObject->GetPositional() != nullptr ? pObject->GetPosition() : Vector();
}

// The rotation that turns the vertical onto the ground's normal below `point`; false without ground.
bool CrustGroundRotation(IScene* pScene, const Vector& point, Quaternion& out)
{
    if (pScene == nullptr)
        return false;
    SceneQuery query;
    Vector hit;
    // The ray runs downward through the point. For a point at z = 3 it goes from 13 to -7, so
    // ground slightly above the point is found as well as ground below it.
    const Vector above{point.x, point.y, point.z + kCrustGroundReach};
    const Vector below{point.x, point.y, point.z - kCrustGroundReach};
    if (pScene->RayQuery(above, below, &hit, &query) == 0)
        return false;
    // On level ground the face normal equals the vertical and the rotation turns nothing; on a
    // slope it tilts the model by the slope's angle.
    Quaternion::FromTwoVectors(out, Vector{0.0f, 0.0f, 1.0f}, query.faceNormal);
    return true;
}

bool CrustAnimationReachedEnd(Gob* pModel, const char* name)
{
    float time = -1.0f;
    float length = -1.0f;
    // A model without a running instance of this animation counts as finished. Otherwise one
    // element that lacks an "impact" animation would keep the whole crust in that phase.
    if (pModel->FindAnimationInstance(name, &time, &length) == nullptr)
        return true;
    return time >= length;
}

// Builds an element from a visual-effect row (model, rumble, shake, colour ramp, material); null when the
// row names no model or the model cannot be made.
std::unique_ptr<CCrustElement> CrustLoadVisualEffect(int32_t vfxId, int32_t materialRow)
{
    const C2DA* pTable = CrustTable(kCrustVfxTable);
    const int32_t row = GetVisualEffectRow(vfxId);
    // The id is translated to a row first, and the row is checked against the table, so an unknown
    // id yields no element rather than a read outside the table.
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount())
        return nullptr;
    CQorString modelName;
    CQorString lowGore;
    CrustCellString(pTable, row, "Model", modelName);
    CrustCellString(pTable, row, "LowGoreModel", lowGore);
    // The replacement model is used only when gore is off and the row names one. BuildElements
    // tests the same two conditions again to decide whether the element is attached or stood in
    // the area.
    if (!CrustGoreOn() && !lowGore.IsEmpty())
    {
        QorLog("LoadVisualEffect: LOW GORE MODEL\n");
        modelName = lowGore;
    }
    if (modelName.IsEmpty())
        return nullptr;
    auto element = std::make_unique<CCrustElement>();
    element->m_fRumbleCutOff = CrustCellFloat(pTable, row, "RumbleCutOff");
    // -1 stands for no rumble, which Start tests; 0 would be taken for a pattern.
    element->m_nRumblePattern = CrustCellInt(pTable, row, "RumblePattern", -1);
    element->m_fRumbleRadius = CrustCellFloat(pTable, row, "RumbleRadius");
    element->m_nShakeStrength = CrustCellInt(pTable, row, "ShakeType", 0);
    element->m_nShakeDelay = CrustCellInt(pTable, row, "ShakeDelay", 0);
    element->m_nShakeDuration = CrustCellInt(pTable, row, "ShakeDuration", 0);
    element->m_nOrientWithGround = CrustCellInt(pTable, row, "OrientWithGround", 0);
    element->m_nMaterialRow = materialRow;
    element->m_ModelName = CResRef(modelName);
    element->m_pModel = CreateModelGob(modelName.CStr(), "CrustEffect", nullptr, nullptr, nullptr);
    if (element->m_pModel == nullptr)
        return nullptr;

    const int32_t ampRow = CrustCellInt(pTable, row, "AmpEffect", 0);
    const C2DA* pRamps = CrustTable(kCrustRampTable);
    // Row 0 means no colour ramp and is also the fallback for an unreadable cell, hence the test
    // for greater than 0.
    if (ampRow > 0 && pRamps != nullptr && ampRow < pRamps->GetRowCount())
    {
        CQorString file;
        if (CrustCellString(pRamps, ampRow, "File", file) && !file.IsEmpty())
        {
            const float blend = CrustCellFloat(pRamps, ampRow, "BlendTime");
            // The name is stored only when Create succeeds, because the element's destructor calls
            // CAmpEffect::Remove for a stored name. Storing it after a failure would remove a ramp
            // this element never added.
            if (CAmpEffect::Create(CResRef(file), blend))
                element->m_RampName = CResRef(file);
        }
    }
    const C2DA* pMaterials = CrustTable(kCrustMaterialTable);
    // A material row of -1 leaves the model's own material in place. The material name is read
    // from column 1 by position, unlike the labelled cells above.
    if (materialRow >= 0 && pMaterials != nullptr && materialRow < pMaterials->GetRowCount())
    {
        CQorString material;
        if (pMaterials->GetCell(materialRow, 1, material) && !material.IsEmpty())
            element->m_pModel->SetMaterial(material.CStr());
    }
    return element;
}

// A model by name as a crust element without table values (visual-effect id 1 and fire-and-forget).
std::unique_ptr<CCrustElement> CrustLoadModelElement(const CQorString& modelName)
{
    if (modelName.IsEmpty())
        return nullptr;
    auto element = std::make_unique<CCrustElement>();
    element->m_ModelName = CResRef(modelName);
    element->m_pModel = CreateModelGob(modelName.CStr(), "CrustEffect", nullptr, nullptr, nullptr);
    if (element->m_pModel == nullptr)
        return nullptr;
    return element;
}

void CrustEraseFrom(std::vector<CCrustEffect*>& list, const CCrustEffect* crust)
{
    auto it = std::find(list.begin(), list.end(), crust);
    if (it != list.end())
        list.erase(it);
}
} // namespace

// ---- CCrustElement ---------------------------------------------------------------------------------------

CCrustElement::~CCrustElement()
{
    // The element owns its ramp, its sound cue and its model, so removing an element from
    // m_Elements is enough to undo all three. The model is a raw pointer and is deleted by hand.
    if (m_RampName.IsValid())
        CAmpEffect::Remove(m_RampName);
    if (m_pSoundCue)
        m_pSoundCue->Release();
    delete m_pModel;
}

// ---- CCrustEffect ----------------------------------------------------------------------------------------

CCrustEffect::CCrustEffect()
{
    s_nExisting++;
}

CCrustEffect::~CCrustEffect()
{
    // Covers crusts deleted without passing through Destroy, as DeletePostponed does; a postponed
    // crust keeps its registration, and the manager would otherwise hold a pointer to freed
    // memory.
    if (m_bLodRegistered != 0)
        CEffectLodManager::Unregister(this);
    StopSound();
    s_nExisting--;
}

// The owner counts only while it is an active creature; an inactive object or one that is not a
// creature gives null. SetPhase relies on this when it calls AsCreature() on the result without a
// test.
CGameObject* CCrustEffect::ResolveActiveOwner() const
{
    if (m_nOwnerId == kInvalidObjectId)
        return nullptr;
    CGameObject* pOwner = GameObjectServices::FindObject(m_nOwnerId);
    // The campaign always knows its player, also one that stands in for the registry's.
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pOwner == nullptr && pPlayer != nullptr && pPlayer->GetObjectId() == m_nOwnerId)
        pOwner = pPlayer;
    if (pOwner == nullptr || pOwner->AsCreature() == nullptr || !pOwner->IsActive())
        return nullptr;
    return pOwner;
}

// Returns the crust for this owner and row, restarting one that exists instead of stacking a
// second. Null means that nothing was started: crusts are off, the limit is reached, the row is
// unusable or the owner is not an active creature.
CCrustEffect* CCrustEffect::Create(int32_t row, uint32_t ownerId, int32_t lodClass, int32_t timerMs,
                                   int32_t attach, int32_t source, int32_t rumble)
{
    // Row 0 holds the node names that BuildElements reads for its columns and is not an effect;
    // row 1 is refused with it.
    if (!CrustsEnabled() || s_nExisting >= kMaxCrusts || row <= 1)
        return nullptr;
    C2DA* pTable = CrustTable(kCrustTable);
    if (pTable == nullptr)
    {
        QOR_WARNING("CCrustEffect::Create(): Could Not load visualcrusts.2da");
        return nullptr;
    }
    if (row >= pTable->GetRowCount())
    {
        QOR_WARNING_F("CCrustEffect::Create(): no crust row %d", int(row));
        return nullptr;
    }
    // Bit 2 is set by attach and bit 1 by source: attach alone gives 2, source alone 1, both give
    // 3. AttachElement tests bit 1 and passes the whole value on to the model.
    const int32_t attachMode = (attach != 0 ? 2 : 0) + (source != 0 ? 1 : 0);

    // A crust already in its cessation is found too and taken back to the start. An ended one is
    // not, so a new crust is built beside it while it waits for the sweep.
    if (CCrustEffect* pFound = Find(ownerId, row, false))
    {
        CGameObject* pOwner = pFound->ResolveActiveOwner();
        if (pOwner == nullptr)
        {
            Destroy(pFound);
            return nullptr;
        }
        // The registration has to go before Start, because ApplyLod returns at once for a
        // registered crust and would leave the new level-of-detail class without effect.
        if (pFound->m_bLodRegistered != 0)
        {
            CEffectLodManager::Unregister(pFound);
            pFound->m_bLodRegistered = 0;
        }
        pFound->m_nLodClass = lodClass;
        pFound->m_nAttachMode = attachMode;
        pFound->m_nTimer = timerMs;
        // An earlier RemoveNamed may have changed the animation name and the sound stage, so both
        // are put back for the new run.
        pFound->m_sCessationName = "cessation";
        pFound->m_nCessationStage = 0;
        pFound->MoveElementsToOwner(*pOwner);
        pFound->Start(rumble);
        return pFound;
    }

    CCrustEffect* crust = new CCrustEffect();
    crust->m_nLodClass = lodClass;
    // The crust is in the live list before its owner is checked, so the failure path has to erase
    // it there before deleting it.
    CrustLiveList().push_back(crust);
    crust->m_nOwnerId = ownerId;
    crust->m_nRow = row;
    CGameObject* pOwner = crust->ResolveActiveOwner();
    if (pOwner == nullptr)
    {
        CrustEraseFrom(CrustLiveList(), crust);
        delete crust;
        return nullptr;
    }
    crust->m_nAttachMode = attachMode;
    crust->m_nTimer = timerMs;
    pTable->GetString(row, "Sound", crust->m_sSoundName);
    crust->BuildElements(*pOwner);
    crust->Start(rumble);
    return crust;
}

// Walks the columns of the crust row and makes one element for each filled pair: a visual-effect
// id, then its material row. Row 0 of the same column names the node the element hangs from. A
// pair that yields no element is skipped and the others still appear.
void CCrustEffect::BuildElements(CGameObject& owner)
{
    const C2DA* pTable = CrustTable(kCrustTable);
    const int32_t columns = pTable->GetColumnCount();
    const C2DA* pNodes = CrustTable(kCrustAppearanceNodeTable);
    CCreature* pCreature = owner.AsCreature();
    const int32_t appearance = pCreature != nullptr ? pCreature->GetAppearanceType() : -1;
    Gob* pBody = CrustBodyModel(&owner);
    const Vector ownerPosition = CrustPositionOf(&owner);
    const Quaternion ownerOrientation = pBody != nullptr ? pBody->GetOrientation() : Quaternion();

    for (int32_t i = 1; i < columns;)
    {
        CQorString label;
        pTable->GetColumnLabel(i, label);
        if (label.CompareNoCase(CQorString("Sound")))
        {
            // "Sound" and "Postponeable" take one column, the element columns take two. A wrong
            // step here would make the walk read material cells as visual-effect ids from then on.
            i++;
            continue;
        }
        if (label.CompareNoCase(CQorString("Postponeable")))
        {
            // A cell that cannot be read leaves the crust postponeable; only an explicit 0 makes
            // Postpone end it instead.
            int32_t flag = 1;
            if (!pTable->GetIntByIndex(m_nRow, i, flag))
                flag = 1;
            m_bPostponeable = flag != 0 ? 1 : 0;
            i++;
            continue;
        }
        const bool positionColumn = label.CompareNoCase(CQorString("PositionMdl"));
        CQorString node;
        pTable->GetCell(0, i, node);
        int32_t vfxId = 0;
        if (!pTable->GetIntByIndex(m_nRow, i, vfxId))
        {
            // An unreadable id means no element, but its material column still has to be passed
            // over.
            i += 2;
            continue;
        }
        int32_t material = -1;
        if (i + 1 >= columns || !pTable->GetIntByIndex(m_nRow, i + 1, material))
            material = -1;

        CQorString wildModel;
        // The first eight characters mark a wildcard; the whole text then serves as the column
        // label in the appearance table, and the owner's appearance type selects the row. One
        // crust row can so fit differently built bodies.
        if (node.CompareNoCaseN(CQorString("WildCard"), 8))
        {
            CQorString cell;
            if (pNodes != nullptr && appearance >= 0 && appearance < pNodes->GetRowCount())
                pNodes->GetString(appearance, node.CStr(), cell);
            // Id 1 turns the meaning of the looked-up cell around: it is a model name instead of a
            // node name. Without a wildcard, or with an empty cell, no model name exists and the
            // element is not made.
            if (vfxId == 1)
            {
                // The appearance table names the element's model; it hangs from the body's root.
                wildModel = cell;
                node = "root";
            }
            else
            {
                node = cell;
            }
        }
        // This name stands for the body's own model name, or "root" when there is no body or it
        // has no name.
        if (node.CompareNoCase(CQorString("OmenBase")))
            node = pBody != nullptr && pBody->GetModelName() != nullptr ? CQorString(pBody->GetModelName())
                                                                         : CQorString("root");

        std::unique_ptr<CCrustElement> element =
            vfxId == 1 ? CrustLoadModelElement(wildModel) : CrustLoadVisualEffect(vfxId, material);
        if (element != nullptr)
        {
            element->m_sNodeName = node;
            // "PositionMdl" elements stand in the area at the owner's position; the others hang
            // from the body. The exception is an element whose low-gore model is in use, which is
            // stood in the area as well.
            if (!positionColumn)
            {
                CQorString lowGore;
                const C2DA* pVfx = CrustTable(kCrustVfxTable);
                const int32_t vfxRow = GetVisualEffectRow(vfxId);
                if (pVfx != nullptr && vfxRow >= 0)
                    CrustCellString(pVfx, vfxRow, "LowGoreModel", lowGore);
                if (CrustGoreOn() || lowGore.IsEmpty())
                {
                    AttachElement(std::move(element), owner);
                }
                else
                {
                    // The flag belongs to the whole crust: with one standing element, UpdateAll no
                    // longer ends the crust when its owner disappears, even if other elements are
                    // attached.
                    m_bPlacedInArea = 1;
                    StandElement(std::move(element), ownerPosition, ownerOrientation);
                }
            }
            else if (pBody != nullptr)
            {
                m_bPlacedInArea = 1;
                StandElement(std::move(element), ownerPosition, ownerOrientation);
            }
        }
        i += 2;
    }
}

// Takes over the element. On each early return the unique pointer destroys it together with its
// model, so a body without the named node simply shows nothing for that column.
void CCrustEffect::AttachElement(std::unique_ptr<CCrustElement> element, CGameObject& owner)
{
    Gob* pBody = CrustBodyModel(&owner);
    if (pBody == nullptr || pBody->FindPart(element->m_sNodeName.CStr()) == nullptr)
        return;
    Gob* pModel = element->m_pModel;
    // Without bit 1 the model is put into the body's scene before it is attached; with it, the
    // scene is left to the attach call.
    if ((m_nAttachMode & 1) == 0)
        pModel->SetScene(pBody->GetScene(), 0);
    if (pModel->AttachToGobPart(pBody, element->m_sNodeName.CStr(), m_nAttachMode, 0) == nullptr)
        return;
    pModel->SetScale(pBody->GetScale(), true);
    // The ground is sought below the node, not below the owner's position, since the node may be
    // well away from it. Without ground the orientation given by the attachment stays.
    if (element->m_nOrientWithGround != 0)
    {
        Vector nodePosition;
        Quaternion nodeOrientation;
        Quaternion ground;
        if (pBody->GetPartWorldTransform(element->m_sNodeName.CStr(), &nodePosition, &nodeOrientation) &&
            CrustGroundRotation(pBody->GetScene(), nodePosition, ground))
            pModel->SetRootOrientation(ground);
    }
    m_Elements.push_back(std::move(element));
}

// Places the element as a free model in the active area. Without an area the scene is null, and
// ElementsReachedEnd then treats the crust's animations as finished, so it cannot hang in a phase.
void CCrustEffect::StandElement(std::unique_ptr<CCrustElement> element, const Vector& position,
                                const Quaternion& orientation)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    IScene* pScene = pArea != nullptr ? pArea->GetProviderScene() : nullptr;
    Gob* pModel = element->m_pModel;
    pModel->SetScene(pScene, 0);
    pModel->SetPosition(position.x, position.y, position.z);
    Quaternion result = orientation;
    Quaternion ground;
    if (element->m_nOrientWithGround != 0 && CrustGroundRotation(pScene, position, ground))
        result = ground * orientation;
    pModel->SetOrientation(result.w, result.x, result.y, result.z);
    m_Elements.push_back(std::move(element));
}

// Shows a single model at a position without an owner or table row. The caller need not keep the
// pointer: with a finite timer UpdateAll ends and frees the crust. With no owner it plays no crust
// sound and drops its phase effects.
CCrustEffect* CCrustEffect::CreateFireAndForget(const CResRef& modelName, const Vector& position,
                                                int32_t lodClass, int32_t timerMs, const Vector& facing)
{
    if (!CrustsEnabled() || s_nExisting >= kMaxCrusts)
        return nullptr;
    CCrustEffect* crust = new CCrustEffect();
    CrustLiveList().push_back(crust);
    // Needed because there is no owner: UpdateAll would otherwise take the crust for orphaned and
    // start its cessation in the first frame.
    crust->m_bPlacedInArea = 1;
    crust->m_nRow = -1;
    crust->m_nTimer = timerMs;
    crust->m_nLodClass = lodClass;
    crust->m_nOwnerId = kInvalidObjectId;
    std::unique_ptr<CCrustElement> element = CrustLoadModelElement(CQorString(modelName.CStr()));
    if (element == nullptr)
    {
        // Leaves the live list before it is deleted, so that no dangling pointer remains for
        // UpdateAll.
        CrustEraseFrom(CrustLiveList(), crust);
        Destroy(crust);
        delete crust;
        return nullptr;
    }
    Quaternion orientation;
    // The heading is the angle of the facing around the vertical: (1, 0) gives 0 and (0, 1) a
    // quarter turn, about 1.571 radians. The zero vector has no direction and is skipped.
    if (facing.x != 0.0f || facing.y != 0.0f)
        orientation = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, std::atan2(facing.y, facing.x));
    crust->StandElement(std::move(element), position, orientation);
    crust->Start(1);
    return crust;
}

void CCrustEffect::MoveElementsToOwner(CGameObject& owner)
{
    Gob* pBody = CrustBodyModel(&owner);
    const Vector position = CrustPositionOf(&owner);
    for (auto& element : m_Elements)
    {
        Gob* pModel = element->m_pModel;
        if (pModel == nullptr)
            continue;
        const Vector d = pModel->GetPosition() - position;
        // Squares are compared to save the root: at a distance of 0.4 it is 0.16 against 0.25 and
        // the model stays, at 0.6 it is 0.36 and the model moves.
        if (d.x * d.x + d.y * d.y + d.z * d.z > kCrustMoveDistance * kCrustMoveDistance)
            pModel->SetPosition(position.x, position.y, position.z);
        // Attached models turn with the body by themselves; standing ones need the owner's
        // orientation set again.
        if (m_bPlacedInArea != 0 && pBody != nullptr)
        {
            const Quaternion& q = pBody->GetOrientation();
            pModel->SetOrientation(q.w, q.x, q.y, q.z);
        }
    }
}

// Begins a run, for a new crust as for a restarted one: old sound off, rumble, first phase, level
// of detail. Animations and effects wait for the next UpdateAll, so SetPhaseEffects is in time
// when called right after Create.
void CCrustEffect::Start(int32_t rumble)
{
    StopSound();
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    CRumbleManager* pRumble = GameObjectServices::GetRumbleManager();
    CGameObject* pOwner = ResolveActiveOwner();
    for (const auto& element : m_Elements)
    {
        if (element->m_nRumblePattern == -1 || pPlayer == nullptr)
            continue;
        // The reach adds up the radii. A player of 0.5, a rumble radius of 4 and an owner of 0.5
        // give 5: an owner at distance 4 rumbles (25 > 16), one at 5 does not (25 > 25 fails).
        float reach = pPlayer->GetPersonalRadius() + element->m_fRumbleRadius;
        float distanceSquared = 0.0f;
        bool play = false;
        if (pOwner != nullptr)
        {
            if (pOwner == static_cast<CGameObject*>(pPlayer))
            {
                play = true;
            }
            else
            {
                // With a rumble radius of 0 the distance stays 0, so the rumble plays however far
                // away the owner is, as long as the player's radius is not 0.
                if (element->m_fRumbleRadius > 0.0f)
                {
                    reach += pOwner->GetPersonalRadius();
                    const Vector d = CrustPositionOf(pOwner) - CrustPositionOf(pPlayer);
                    distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z;
                }
                play = reach * reach > distanceSquared;
            }
        }
        else if (element->m_fRumbleRadius > 0.0f)
        {
            // Without an owner the distance is taken from the first element's model, for all
            // elements. Only a crust placed in the area has a position of its own; any other is
            // skipped.
            if (m_bPlacedInArea == 0 || m_Elements.front()->m_pModel == nullptr)
                continue;
            const Vector d = m_Elements.front()->m_pModel->GetPosition() - CrustPositionOf(pPlayer);
            distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z;
            play = reach * reach > distanceSquared;
        }
        else
        {
            play = reach * reach > 0.0f;
        }
        if (play && pRumble != nullptr)
            pRumble->PlayPattern(element->m_nRumblePattern, rumble, 0);
    }
    // Must be set before SetPhase, which reads it. A flag left from an earlier run would overwrite
    // a fixed timer, for instance 2000, with kTimerByAnimation.
    m_bAutomaticTimer = m_nTimer == kTimerByAnimation ? 1 : 0;
    SetPhase(kPhaseStarted);
    ApplyLod();
}

void CCrustEffect::StopSound()
{
    if (m_pSoundCue)
        m_pSoundCue->Release();
}

// Enters a phase and does all that goes with it: animation, then sound, then the creature effect.
// Phases without an animation name, such as kPhaseImpact, are plain waiting states.
void CCrustEffect::SetPhase(int32_t phase)
{
    // Keeps a cessation from starting twice and an ended crust from coming back into it. Going
    // back to kPhaseStarted stays possible, which Create uses for a restart.
    if (m_nPhase >= kPhaseCessation && phase == kPhaseCessation)
        return;
    // The duration phase replaces the marker with a number of milliseconds and counts it down;
    // restoring it at a phase change has the length measured afresh on the next run.
    if (phase != m_nPhase && m_bAutomaticTimer != 0)
        m_nTimer = kTimerByAnimation;
    m_nPhase = phase;

    const char* animation = nullptr;
    int32_t mode = kCrustPlayOnce;
    if (phase == kPhaseImpactRequested)
        animation = "impact";
    else if (phase == kPhaseDuration)
    {
        animation = "duration";
        mode = kCrustPlayLoop;
    }
    else if (phase == kPhaseCessation)
        animation = m_sCessationName.CStr();
    if (animation != nullptr)
    {
        for (const auto& element : m_Elements)
        {
            int32_t status = 0;
            if (element->m_pModel != nullptr)
                element->m_pModel->PlayAnimation(animation, 1.0f, mode, 0.0f, -1.0f, &status);
        }
    }

    CGameObject* pOwner = ResolveActiveOwner();
    // A crust hidden by the level of detail goes on through its phases but stays silent. The
    // looping duration sound uses a kept cue so that it can be stopped; the one-shot sounds are
    // not kept.
    if (pOwner != nullptr && m_bLodHidden == 0 && g_pSound != nullptr && !m_sSoundName.IsEmpty())
    {
        const Vector position = CrustPositionOf(pOwner);
        if (phase == kPhaseImpactRequested)
        {
            g_pSound->PlayOneShotCueAt(m_sSoundName.CStr(), position, kCrustStageImpact);
        }
        else if (phase == kPhaseDuration)
        {
            if (!m_pSoundCue)
                m_pSoundCue = std::make_unique<CSoundCue>();
            g_pSound->PlayCueAtPosition(m_pSoundCue.get(), m_sSoundName.CStr(), position.x, position.y,
                                        position.z, kCrustStageLoop);
        }
        else if (phase == kPhaseCessation)
        {
            StopSound();
            g_pSound->PlayOneShotCueAt(m_sSoundName.CStr(), position, m_nCessationStage);
        }
    }
    if (phase == kPhaseCessation || phase == kPhaseEnded)
        StopSound();

    // Without an owner there is nobody to receive the effects, so all three are deleted at once,
    // including those of later phases.
    if (m_bOwnerGone != 0 || pOwner == nullptr)
    {
        m_pImpactEffect.reset();
        m_pDurationEffect.reset();
        m_pCessationEffect.reset();
        return;
    }
    std::unique_ptr<CGameEffect>* pEffect = nullptr;
    if (phase == kPhaseImpactRequested)
        pEffect = &m_pImpactEffect;
    else if (phase == kPhaseDuration)
        pEffect = &m_pDurationEffect;
    else if (phase == kPhaseCessation)
        pEffect = &m_pCessationEffect;
    if (pEffect != nullptr && *pEffect != nullptr)
        pOwner->AsCreature()->ApplyEffect(pEffect->release(), 0, 0);
}

// The crust takes ownership of the three effects and deletes those it still held. Null is allowed
// and means no effect for that phase.
void CCrustEffect::SetPhaseEffects(CGameEffect* impact, CGameEffect* duration, CGameEffect* cessation)
{
    m_pImpactEffect.reset(impact);
    m_pDurationEffect.reset(duration);
    m_pCessationEffect.reset(cessation);
}

// True when no element is still playing the animation, which includes a crust without elements.
// One hidden by the level of detail therefore passes impact and cessation without waiting.
bool CCrustEffect::ElementsReachedEnd(const char* animation) const
{
    for (const auto& element : m_Elements)
    {
        Gob* pModel = element->m_pModel;
        // A model outside any scene does not animate: the check goes no further.
        if (pModel == nullptr || pModel->GetScene() == nullptr)
            return true;
        if (!CrustAnimationReachedEnd(pModel, animation))
            return false;
    }
    return true;
}

// The longest "duration" animation of all elements in milliseconds: lengths of 0.5 and 1.5 seconds
// give 1500. With no such animation it is 0, which ends the duration phase in the same update.
int32_t CCrustEffect::LongestDuration() const
{
    float longest = 0.0f;
    for (const auto& element : m_Elements)
    {
        float length = 0.0f;
        if (element->m_pModel != nullptr && element->m_pModel->HasAnimation("duration", &length, nullptr))
            longest = std::max(longest, length);
    }
    return int32_t(longest * 1000.0f);
}

// Called in every update of the impact and duration phases, so the IsShaking test is what keeps a
// running shake from being started over each frame.
void CCrustEffect::ShakeCamera() const
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr || !pPlayer->m_pCameraManager)
        return;
    CBehaviorCamera* pCamera = pPlayer->m_pCameraManager->GetBehavior(kCameraBehaviorBase);
    if (pCamera == nullptr)
        pCamera = pPlayer->m_pCameraManager->GetRunning();
    for (const auto& element : m_Elements)
    {
        if (element->m_nShakeStrength != 0 && pCamera != nullptr && !pCamera->IsShaking())
            pCamera->StartShake(element->m_nShakeStrength, element->m_nShakeDelay, element->m_nShakeDuration);
    }
}

// Reduces the level-of-detail class to 0 (never registered) or 1 (registered and open to
// trimming). The player's crusts and class 3 become 0. Class 2 depends on the row: 19 and 41 give
// 0, row 20 gives 1. A class of 1 is kept whatever the row.
void CCrustEffect::ApplyLod()
{
    if (m_bLodRegistered != 0 || !CEffectLodManager::IsAvailable())
        return;
    CGameObject* pOwner = ResolveActiveOwner();
    const bool playerOwned = pOwner != nullptr && pOwner->AsPlayerCreature() != nullptr;
    if (playerOwned || m_nLodClass == 3)
        m_nLodClass = 0;
    else if (m_nLodClass == 2)
        m_nLodClass = m_nRow == kCrustUntrimmedRowA || m_nRow == kCrustUntrimmedRowB ? 0 : 1;
    if (m_nLodClass == 1)
    {
        m_bLodRegistered = CEffectLodManager::RegisterCrust(this);
        // Trimming follows a successful registration, when the manager's set has just grown.
        if (m_bLodRegistered != 0)
            CEffectLodManager::Trim();
    }
}

// Takes away what can be seen and heard but leaves the crust in the live list, so its timer still
// runs and its phase effects still reach the owner.
void CCrustEffect::OnLodHide()
{
    DeleteElements();
    StopSound();
    if (m_bLodRegistered != 0)
        CEffectLodManager::Unregister(this);
    m_bLodRegistered = 0;
    m_bLodHidden = 1;
}

void CCrustEffect::DeleteElements()
{
    m_Elements.clear();
}

CCrustEffect* CCrustEffect::Find(uint32_t ownerId, int32_t row, bool skipEnding)
{
    for (CCrustEffect* crust : CrustLiveList())
    {
        // Ended crusts remain in the list until the sweep of UpdateAll and must not be handed out,
        // since they are about to be deleted.
        if (crust->m_nOwnerId != ownerId || crust->m_nRow != row || crust->m_nPhase == kPhaseEnded)
            continue;
        if (skipEnding && crust->m_nPhase >= kPhaseCessation)
            continue;
        return crust;
    }
    return nullptr;
}

// Ends a crust softly through its cessation, or at once with force. A live crust stays allocated
// until the next sweep, so loops over the live list may call this; a postponed one is deleted
// here.
void CCrustEffect::End(CCrustEffect* crust, int32_t force)
{
    if (crust == nullptr)
        return;
    // The lookup compares addresses only, so nothing is read from the crust before it has been
    // found in one of the lists.
    if (!IsLive(crust))
    {
        auto& postponed = CrustPostponedList();
        auto it = std::find(postponed.begin(), postponed.end(), crust);
        if (it != postponed.end())
        {
            postponed.erase(it);
            delete crust;
        }
        return;
    }
    if (force != 0)
    {
        Destroy(crust);
        return;
    }
    if (crust->m_nPhase < kPhaseCessation)
        crust->SetPhase(kPhaseCessation);
}

// Ends all matching crusts, not just the first. Nothing is erased here, so the index can simply
// run on.
void CCrustEffect::Remove(uint32_t ownerId, int32_t row, int32_t force)
{
    for (size_t i = 0; i < CrustLiveList().size(); ++i)
    {
        CCrustEffect* crust = CrustLiveList()[i];
        if (crust->m_nOwnerId == ownerId && crust->m_nRow == row)
            End(crust, force);
    }
}

void CCrustEffect::RemoveNamed(uint32_t ownerId, int32_t row, const CQorString& cessation, int32_t force)
{
    for (size_t i = 0; i < CrustLiveList().size(); ++i)
    {
        CCrustEffect* crust = CrustLiveList()[i];
        if (crust->m_nOwnerId != ownerId || crust->m_nRow != row)
            continue;
        // Both have to be set before End, because SetPhase reads the name and the stage as it
        // starts the cessation. With force they are not used, since no cessation is played.
        crust->m_sCessationName = cessation;
        crust->m_nCessationStage = 3;
        End(crust, force);
    }
}

// Postponed crusts hang from nothing, so an owner's can simply go.
void CCrustEffect::DeletePostponed(uint32_t ownerId)
{
    // Walks backward so that an erase moves only entries already visited.
    auto& postponed = CrustPostponedList();
    for (size_t i = postponed.size(); i-- > 0;)
    {
        if (postponed[i]->m_nOwnerId == ownerId)
        {
            CCrustEffect* crust = postponed[i];
            postponed.erase(postponed.begin() + std::ptrdiff_t(i));
            delete crust;
        }
    }
}

void CCrustEffect::EndAllForObject(uint32_t ownerId)
{
    for (size_t i = 0; i < CrustLiveList().size(); ++i)
    {
        CCrustEffect* crust = CrustLiveList()[i];
        if (crust->m_nOwnerId == ownerId)
            End(crust, 0);
    }
    DeletePostponed(ownerId);
}

void CCrustEffect::DestroyAllForObject(uint32_t ownerId)
{
    for (CCrustEffect* crust : CrustLiveList())
    {
        if (crust->m_nOwnerId != ownerId)
            continue;
        // The owner is going: its models hang from the owner's body, so they go now; the crust itself is
        // taken out by the next update (the list may be walked right now).
        crust->m_bOwnerGone = 1;
        Destroy(crust);
        crust->DeleteElements();
    }
    DeletePostponed(ownerId);
}

// Sets aside the owner's postponeable crusts with their remaining time; the others, and those
// already ceasing, are ended normally. UpdateAll does not see the postponed list, so their timers
// stand still.
void CCrustEffect::Postpone(uint32_t ownerId)
{
    auto& live = CrustLiveList();
    for (size_t i = live.size(); i-- > 0;)
    {
        // The bounds are tested again because End runs SetPhase, which applies effects to the
        // creature in the middle of this walk.
        if (i >= live.size())
            continue;
        CCrustEffect* crust = live[i];
        if (crust->m_nOwnerId != ownerId || crust->m_nPhase == kPhaseEnded)
            continue;
        if (crust->m_bPostponeable != 0 && crust->m_nPhase < kPhaseCessation)
        {
            live.erase(live.begin() + std::ptrdiff_t(i));
            crust->StopSound();
            CrustPostponedList().push_back(crust);
        }
        else
        {
            End(crust, 0);
        }
    }
}

// Replaces each postponed crust by a new one that begins again at its impact but lasts only for
// the time left. A 1500 ms duration put aside after 500 ms comes back with a fixed timer of 1000;
// the special timer values are passed on as they are.
void CCrustEffect::Resume(uint32_t ownerId)
{
    auto& postponed = CrustPostponedList();
    for (size_t i = postponed.size(); i-- > 0;)
    {
        if (i >= postponed.size() || postponed[i]->m_nOwnerId != ownerId)
            continue;
        CCrustEffect* crust = postponed[i];
        postponed.erase(postponed.begin() + std::ptrdiff_t(i));
        // Copied before Destroy, which can put the timer back to kTimerByAnimation through
        // SetPhase, and before the crust is freed.
        const int32_t row = crust->m_nRow;
        const int32_t lodClass = crust->m_nLodClass;
        const int32_t timer = crust->m_nTimer;
        Destroy(crust);
        // Deleting the old crust first gives its place back; at the limit of kMaxCrusts the
        // following Create would otherwise refuse.
        delete crust;
        Create(row, ownerId, lodClass, timer, 1, 0, 1);
    }
}

// Ends a crust without a cessation, but neither frees it nor takes it out of a list: that is left
// to the caller or to the sweep. A second call on the same crust does no harm as long as it is
// still allocated.
void CCrustEffect::Destroy(CCrustEffect* crust)
{
    if (crust == nullptr)
        return;
    if (crust->m_bLodRegistered != 0)
    {
        CEffectLodManager::Unregister(crust);
        crust->m_bLodRegistered = 0;
    }
    if (CGameObject* pOwner = crust->m_nOwnerId != kInvalidObjectId
                                  ? GameObjectServices::FindObject(crust->m_nOwnerId)
                                  : nullptr)
    {
        // A creature that remembers this row as its casting crust must forget it. The owner is
        // looked up directly, so this also happens for one that is no longer active.
        if (CCreature* pCreature = pOwner->AsCreature(); pCreature != nullptr &&
                                                        pCreature->m_nCastCrustRow == crust->m_nRow)
            pCreature->m_nCastCrustRow = -1;
    }
    crust->SetPhase(kPhaseEnded);
    crust->StopSound();
}

void CCrustEffect::UpdateAll(float frameTime)
{
    if (!CrustsEnabled())
        return;
    // Fractions of a millisecond are dropped: a frame of 0.0625 seconds counts as 62, so a timer
    // of 1500 goes to 1438.
    const int32_t ms = int32_t(frameTime * 1000.0f);
    auto& live = CrustLiveList();
    // An index stays valid when a call inside the loop adds a crust to the list, where an iterator
    // could dangle. Crusts added this way get their first update in the same pass.
    for (size_t i = 0; i < live.size(); ++i)
    {
        CCrustEffect* crust = live[i];
        if (crust->m_nPhase == kPhaseEnded)
            continue;
        if (crust->m_bPlacedInArea == 0 && crust->ResolveActiveOwner() == nullptr)
        {
            crust->m_bOwnerGone = 1;
            // A crust already ceasing is left to finish. For the others the switch below sees the
            // new phase in this same frame.
            if (crust->m_nPhase != kPhaseCessation)
                End(crust, 0);
        }
        switch (crust->m_nPhase)
        {
        case kPhaseStarted:
            // The request plays the impact animation and sound and applies the effect; the second
            // call only moves on to the waiting state. The end of the animation is tested from the
            // next update on.
            crust->SetPhase(kPhaseImpactRequested);
            crust->SetPhase(kPhaseImpact);
            break;
        case kPhaseImpact:
            crust->ShakeCamera();
            if (crust->ElementsReachedEnd("impact"))
                crust->SetPhase(kPhaseDuration);
            break;
        case kPhaseDuration:
            crust->ShakeCamera();
            // Both special timer values have to be dealt with before the subtraction, which would
            // turn them into ordinary numbers.
            if (crust->m_nTimer == kTimerUntilEnded)
                break;
            if (crust->m_nTimer == kTimerByAnimation)
                crust->m_nTimer = crust->LongestDuration();
            crust->m_nTimer -= ms;
            if (crust->m_nTimer <= 0 && crust->m_nPhase < kPhaseCessation)
                crust->SetPhase(kPhaseCessation);
            break;
        case kPhaseCessation:
            if (crust->ElementsReachedEnd(crust->m_sCessationName.CStr()))
                Destroy(crust);
            break;
        default:
            break;
        }
    }
    // Deletion waits for this second pass so that no crust is freed while the first is still
    // working with it. Going backward, an erase does not shift entries still to be visited.
    for (size_t i = live.size(); i-- > 0;)
    {
        if (i < live.size() && live[i]->m_nPhase == kPhaseEnded)
        {
            CCrustEffect* crust = live[i];
            live.erase(live.begin() + std::ptrdiff_t(i));
            delete crust;
        }
    }
}

// Frees all crusts at once without cessations. Each pointer leaves its list before the crust is
// deleted, so neither list ever holds a freed one; Destroy still tidies up the owner and the
// level-of-detail registration.
void CCrustEffect::ClearAll()
{
    auto& postponed = CrustPostponedList();
    while (!postponed.empty())
    {
        CCrustEffect* crust = postponed.back();
        postponed.pop_back();
        Destroy(crust);
        delete crust;
    }
    auto& live = CrustLiveList();
    while (!live.empty())
    {
        CCrustEffect* crust = live.back();
        live.pop_back();
        Destroy(crust);
        delete crust;
    }
    postponed.shrink_to_fit();
    live.shrink_to_fit();
}

bool CCrustEffect::IsLive(const CCrustEffect* crust)
{
    if (crust == nullptr)
        return false;
    const auto& list = CrustLiveList();
    return std::find(list.begin(), list.end(), crust) != list.end();
}

// Includes ended crusts that the next UpdateAll has yet to delete.
int32_t CCrustEffect::GetLiveCount()
{
    return static_cast<int32_t>(CrustLiveList().size());
}

int32_t CCrustEffect::GetPostponedCount()
{
    return static_cast<int32_t>(CrustPostponedList().size());
}

void LoadCrustEffectColumns()
{
    // Starts from a fresh set and replaces the global one at the end, so a call without rules or
    // tables puts the positions back to their defaults instead of keeping old ones.
    CCrustEffectColumns columns;
    if (C2DA* table = g_pRules ? g_pRules->GetTable(7) : nullptr)
    {
        columns.model = table->GetColumnIndex("Model");
        columns.rumblePattern = table->GetColumnIndex("RumblePattern");
        columns.rumbleCutOff = table->GetColumnIndex("RumbleCutOff");
        columns.rumbleRadius = table->GetColumnIndex("RumbleRadius");
        columns.shakeType = table->GetColumnIndex("ShakeType");
        columns.shakeDelay = table->GetColumnIndex("ShakeDelay");
        columns.shakeDuration = table->GetColumnIndex("ShakeDuration");
        columns.sound = table->GetColumnIndex("Sound");
        columns.ampEffect = table->GetColumnIndex("AmpEffect");
        columns.orientWithGround = table->GetColumnIndex("OrientWithGround");
        columns.lowGoreModel = table->GetColumnIndex("LowGoreModel");
    }
    if (C2DA* table = g_pRules ? g_pRules->GetTable(110) : nullptr)
    {
        columns.ampFile = table->GetColumnIndex("File");
        columns.ampBlendTime = table->GetColumnIndex("BlendTime");
    }
    g_CrustEffectColumns = columns;
}

void ResetAmpEffects()
{
    CAmpEffect::ClearAll();
}

void ClearEffectLodManager()
{
    CEffectLodManager::Clear();
}
