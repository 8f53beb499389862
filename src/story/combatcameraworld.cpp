// The combat camera's world in the game: objects from the registry, the active area's queries, the
// application's state and rules table 48.
//
// Combat itself comes later: there is no combat manager yet, so the player's input may always steer the
// camera, a creature's target is its current target, and the combat participants are those of the combat
// areas (triggers) the player stands in.
#include "story/combatcamera.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "combat/rules.h"
#include "combat/combatanimqueue.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "render/guicursor.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/collisionmesh.h"
#include "world/room.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <algorithm>

namespace
{

// Indexes count from zero, so the table manager must hold at least 49 tables before this one may
// be asked for; GetSettingsTable tests that first.
constexpr int32_t kCombatCameraSettingsTable = 48;
// The body model's flag for "drawn this frame".
constexpr uint32_t kGobDrawnThisFrame = 0x80000;
// The walk-mesh query kind of the camera's segment tests.
constexpr int32_t kCameraQueryKind = 2;

// Keeps no data of its own: ids are resolved again in each query, so no object pointer is carried
// from one call to the next and a destroyed object simply stops resolving. A failed lookup, an
// object of the wrong type and a missing model all end in the same neutral answer, which spares
// the camera separate tests for them.
class CombatCameraGameWorld final : public ICombatCameraWorld
{
public:
    // The invalid id is sorted out before the registry is asked. The pointer is meant for the
    // running call alone; the methods here use it and drop it.
    static CGameObject* Object(uint32_t id)
    {
        return id != kInvalidObjectId ? GameObjectServices::FindObject(id) : nullptr;
    }
    // Null covers both an id that resolves to nothing and an object of another type, so the
    // creature queries below need one test for the two cases.
    static CCreature* Creature(uint32_t id)
    {
        CGameObject* object = Object(id);
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    // Serves placeables as well as creatures: the opacity methods further down read a placeable's
    // model through the same slot. Null can mean no object, no animation base or an empty slot.
    static Gob* Body(uint32_t id)
    {
        CGameObject* object = Object(id);
        CAnimBase* base = object != nullptr ? object->GetAnimBase() : nullptr;
        return base != nullptr ? base->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    }

    uint32_t GetPlayerId() const override
    {
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        return player != nullptr ? player->GetObjectId() : kInvalidObjectId;
    }
    bool Exists(uint32_t id) const override { return Object(id) != nullptr; }
    bool IsPlayer(uint32_t id) const override
    {
        CGameObject* object = Object(id);
        return object != nullptr && object->AsPlayerCreature() != nullptr;
    }
    bool IsCreature(uint32_t id) const override { return Creature(id) != nullptr; }
    bool IsPlaceable(uint32_t id) const override
    {
        CGameObject* object = Object(id);
        return object != nullptr && object->AsPlaceable() != nullptr;
    }
    bool HasBodyModel(uint32_t id) const override { return Body(id) != nullptr; }
    Vector GetPosition(uint32_t id) const override
    {
        CGameObject* object = Object(id);
        return object != nullptr && object->HasPositional() ? object->GetPosition() : Vector();
    }
    // The fallback is a unit vector along +Y and not zero, so a caller that builds a direction
    // from the answer still gets a usable length when the object is gone or has no place in the
    // world.
    Vector GetOrientationVector(uint32_t id) const override
    {
        CGameObject* object = Object(id);
        return object != nullptr && object->HasPositional() ? object->GetOrientation()
                                                            : Vector{0.0f, 1.0f, 0.0f};
    }
    Quaternion GetModelOrientation(uint32_t id) const override
    {
        Gob* body = Body(id);
        return body != nullptr ? body->GetOrientation() : Quaternion::Identity;
    }
    // Limited to creatures although Body would also find a placeable's model; for a placeable the
    // answer is false. When there is no creature or no body, `out` is left as the caller set it,
    // so the return value has to be tested before it is read.
    bool GetNodePosition(uint32_t id, const char* node, Vector& out) const override
    {
        Gob* body = Creature(id) != nullptr ? Body(id) : nullptr;
        return body != nullptr && body->GetPartWorldTransform(node, &out, nullptr);
    }
    float GetHeadBoneHeight(uint32_t id) const override
    {
        CCreature* creature = Creature(id);
        return creature != nullptr ? creature->GetAppearance().GetHeadBoneHeight() : 0.0f;
    }
    float GetPersonalRadius(uint32_t id) const override
    {
        CGameObject* object = Object(id);
        return object != nullptr ? object->GetPersonalRadius() : 0.0f;
    }
    bool HasStatus(uint32_t id, int status) const override
    {
        CCreature* creature = Creature(id);
        return creature != nullptr && creature->HasStatus(status);
    }
    bool HasStatusWithParam(uint32_t id, int status, int parameter) const override
    {
        CCreature* creature = Creature(id);
        return creature != nullptr && creature->HasStatusWithParam(status, parameter);
    }
    bool IsDeadOrDying(uint32_t id) const override
    {
        CCreature* creature = Creature(id);
        return creature != nullptr &&
               (creature->HasStatus(CCreature::kStatusDead) || creature->HasStatus(CCreature::kStatusDying));
    }
    bool IsMoving(uint32_t id) const override
    {
        CCreature* creature = Creature(id);
        return creature != nullptr && creature->HasMovedFromMark();
    }
    // Not the plain opposite of "drawn": an object without a body model answers false here too.
    // Code that wants to know whether something is visible must ask HasBodyModel as well.
    bool IsBodyModelUndrawn(uint32_t id) const override
    {
        Gob* body = Body(id);
        return body != nullptr && !body->TestFlags(kGobDrawnThisFrame);
    }
    bool IsCombatAnimationBusy(uint32_t id) const override
    {
        CCreature* creature = Creature(id);
        return creature != nullptr && creature->m_pAnimQueue != nullptr && creature->m_pAnimQueue->IsBusy();
    }
    // A target that is not a creature, such as a placeable, is reported as no target, so a valid
    // id from here can be passed to the creature queries without another type test.
    uint32_t GetCurrentTarget(uint32_t id) const override
    {
        CCreature* creature = Creature(id);
        CGameObject* target = creature != nullptr ? creature->GetCurrentTarget() : nullptr;
        return target != nullptr && target->AsCreature() != nullptr ? target->GetObjectId()
                                                                    : kInvalidObjectId;
    }
    bool IsActive(uint32_t id) const override
    {
        CGameObject* object = Object(id);
        return object != nullptr && object->IsActive();
    }
    bool IsNeutralFaction(uint32_t id) const override
    {
        CCreature* creature = Creature(id);
        return creature != nullptr && creature->IsNeutralFaction();
    }
    // Reads the creature's own field, while GetModelOpacity reads what the body model has at
    // present; the two can differ. Both answer 1.0, fully opaque, when there is nothing to read,
    // so a vanished object does not look faded.
    float GetOwnOpacity(uint32_t id) const override
    {
        CCreature* creature = Creature(id);
        return creature != nullptr ? creature->m_fDestAlpha : 1.0f;
    }
    float GetModelOpacity(uint32_t id) const override
    {
        Gob* body = Body(id);
        return body != nullptr ? body->GetModAlpha() : 1.0f;
    }
    // Body and head are separate models, so both have to be set or a fading creature would keep a
    // solid head. An empty head slot is skipped, which lets the same call serve objects made of
    // one model.
    void SetModelOpacity(uint32_t id, float opacity) override
    {
        CGameObject* object = Object(id);
        CAnimBase* base = object != nullptr ? object->GetAnimBase() : nullptr;
        if (base == nullptr)
            return;
        for (const uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
            if (Gob* model = base->GetModel(slot))
                model->SetModAlpha(opacity);
    }

    // The two pause queries cannot both be true: this one demands that the combat pause is off,
    // IsCombatPause that it is on. Without an application both answer false.
    bool IsPausedOutsideCombat() const override
    {
        const IApplication* app = GameObjectServices::GetApplication();
        return app != nullptr && app->IsPaused() && !app->IsCombatPaused();
    }
    bool IsCombatPause() const override
    {
        const IApplication* app = GameObjectServices::GetApplication();
        return app != nullptr && app->IsCombatPaused();
    }
    bool IsPanelOpen(int32_t panelType) const override
    {
        const CGuiPanelManager* panels = GameObjectServices::GetGuiManager();
        return panels != nullptr && panels->IsPanelOpen(panelType);
    }
    bool HasFocusCreature() const override
    {
        const IApplication* app = GameObjectServices::GetApplication();
        return app != nullptr && app->GetFocusCreatureId() != kInvalidObjectId;
    }
    bool IsCameraControlAllowed() const override { return true; }
    void CentreCursor() override
    {
        HideGuiCursor();
        CentreGuiCursor();
    }
    int32_t GetPreviousCameraKind() const override
    {
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        CCameraBehaviorManager* manager = player != nullptr ? GetPlayerCameraManager(*player, false) : nullptr;
        return manager != nullptr ? manager->GetPreviousType() : 0;
    }
    void EnableCameraInput() override {}
    // The table count is compared before GetTable is called, so an index past the end is not
    // requested from the rules. A table that exists but has not been loaded is reported as null
    // too, and callers need one test for "no settings".
    const CQorTable* GetSettingsTable() const override
    {
        if (g_pRules == nullptr || g_pRules->Get2DAManager() == nullptr ||
            g_pRules->Get2DAManager()->GetTableCount() <= kCombatCameraSettingsTable)
            return nullptr;
        const C2DA* table = g_pRules->GetTable(kCombatCameraSettingsTable);
        return table != nullptr && table->IsLoaded() ? table : nullptr;
    }

    bool HasArea() const override { return GameObjectServices::GetActiveArea() != nullptr; }
    // The fallback of -9 is the value the interface gives for a point with no walk mesh under it,
    // so a missing area and missing ground look the same to the camera.
    float GetHeightAtPoint(const Vector& point) const override
    {
        const CArea* area = GameObjectServices::GetActiveArea();
        return area != nullptr ? area->GetHeightAtPoint(point, 1, 0) : -9.0f;
    }
    // Tests the segment room by room and keeps the hit with the smallest squared distance from
    // `from`; squaring preserves the order and saves the root. When `from` lies in no room the
    // answer is false even if the segment would cross one later. `hit` is written on success only.
    bool HitTestWalkmesh(const Vector& from, const Vector& to, float radius, Vector& hit) const override
    {
        const CArea* area = GameObjectServices::GetActiveArea();
        CRoom* start = area != nullptr ? area->GetRoomAtPoint(from, nullptr, nullptr) : nullptr;
        if (start == nullptr)
            return false;
        std::vector<CRoom*> rooms = CRoom::FindRoomsOnSegment(from, to);
        // The starting room goes in front of the crossed ones. Should the segment search have
        // listed it too, it is tested twice without harm, because an equal distance does not
        // replace the hit already found.
        rooms.insert(rooms.begin(), start);
        // The height band widens the segment by one unit each way: from z = 2 to z = 5 gives 1 to
        // 6. Without the margin a level segment would have a band of no height.
        const float bottom = std::min(from.z, to.z) - 1.0f;
        const float top = std::max(from.z, to.z) + 1.0f;
        bool found = false;
        float best = 0.0f;
        for (CRoom* room : rooms)
        {
            // A new record for each room, with the query kind filled in before the call because
            // the material field is an input here. The test returns 0 for a hit, so any other
            // value moves on to the next room.
            CWalkMeshHitTest record;
            record.m_nMaterialIndex = kCameraQueryKind;
            if (room->HitTest(from, to, bottom, top, radius, &record) != 0)
                continue;
            const float d2 = Vector::LengthSquared(record.m_vHitPoint - from);
            if (!found || d2 < best)
            {
                found = true;
                best = d2;
                hit = record.m_vHitPoint;
            }
        }
        return found;
    }
    // As with the rooms, a result of 0 from the area means a hit, which is why it is compared and
    // turned into a bool. `hit` may be null when the caller wants just the marks or the yes or no.
    bool HitTestPlaceables(const Vector& from, const Vector& to, float radius, bool mark,
                           Vector* hit) override
    {
        const CArea* area = GameObjectServices::GetActiveArea();
        if (area == nullptr)
            return false;
        CWalkMeshHitTest record;
        record.m_nMaterialIndex = kCameraQueryKind;
        const bool found =
            area->HitTestPlaceables(from, to, radius, &record, mark ? 1 : 0, kInvalidObjectId) == 0;
        if (found && hit != nullptr)
            *hit = record.m_vHitPoint;
        return found;
    }
    // Shared walk behind the mark, base opacity and listing methods. The cursor is owned by this
    // call and handed back to the storage for each step, so it must start at 0 and be left alone
    // by the loop. With no storage or no active area the callback is not run at all.
    template <class Fn> static void EachPlaceable(Fn fn)
    {
        CObjectStorage* storage = GameObjectServices::GetObjectStorage();
        if (storage == nullptr || GameObjectServices::GetActiveArea() == nullptr)
            return;
        uint32_t cursor = 0;
        for (CGameObject* object = storage->GetFirstObjectOfType(kObjectTypePlaceable, cursor);
             object != nullptr; object = storage->GetNextObjectOfType(kObjectTypePlaceable, cursor))
            if (CArtPlaceable* placeable = object->AsPlaceable())
                fn(*placeable);
    }
    void ClearOccluderMarks() override
    {
        EachPlaceable([](CArtPlaceable& placeable) { placeable.m_bOccluderMark = 0; });
    }
    // Takes the opacity the model has at this moment, so it belongs before any fading: run on a
    // placeable already faded to 0.3, it would store 0.3 as the value to return to. A placeable
    // without a model gets 1.0.
    void RecordBaseOpacities() override
    {
        EachPlaceable(
            [](CArtPlaceable& placeable)
            {
                const Gob* body = Body(placeable.GetObjectId());
                placeable.m_fBaseOpacity = body != nullptr ? body->GetModAlpha() : 1.0f;
            });
    }
    // Refills `out` from empty. Placeables without a body model are left out, since there is no
    // opacity to fade; the others carry their mark, their recorded base and their present opacity,
    // so the fading can work from this one list.
    void GetPlaceables(std::vector<CCombatCameraPlaceable>& out) const override
    {
        out.clear();
        EachPlaceable(
            [&out](CArtPlaceable& placeable)
            {
                const Gob* body = Body(placeable.GetObjectId());
                if (body == nullptr)
                    return;
                out.push_back({placeable.GetObjectId(), placeable.m_bOccluderMark != 0,
                               placeable.m_fBaseOpacity, body->GetModAlpha()});
            });
    }
    // Gathers the participants of the triggers under the player's feet, in trigger order. Areas
    // can overlap, so an id already present is not added again: lists {A, B} and {B, C} give A, B,
    // C. Without a placed player the result is empty, not left over from the last call.
    void GetCombatParticipants(bool activeOnly, std::vector<uint32_t>& out) const override
    {
        out.clear();
        CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
        if (player == nullptr || !player->HasPositional())
            return;
        CTriggerIdList ids;
        GetTriggersAtPoint(player->GetPosition(), &ids, true);
        for (int32_t i = 0; i < ids.GetCount(); ++i)
        {
            CGameObject* object = Object(ids[i]);
            CTrigger* trigger = object != nullptr ? object->AsTrigger() : nullptr;
            const CTriggerCombatArea* combat = trigger != nullptr ? trigger->GetCombatArea() : nullptr;
            if (combat == nullptr || (activeOnly && !combat->IsOn()))
                continue;
            for (int32_t p = 0; p < combat->GetParticipantCount(); ++p)
                if (std::find(out.begin(), out.end(), combat->GetParticipant(p)) == out.end())
                    out.push_back(combat->GetParticipant(p));
        }
    }
    // The scene is reached through campaign and camera, and a gap anywhere in that chain drops the
    // request without a sign to the caller.
    void SetFocusPosition(const Vector& position) override
    {
        ICampaign* campaign = GameObjectServices::GetCampaign();
        ICamera* camera = campaign != nullptr ? campaign->GetCamera() : nullptr;
        if (IScene* scene = camera != nullptr ? camera->GetScene() : nullptr)
            scene->SetFocusPosition(position.x, position.y, position.z);
    }
};

} // namespace

std::unique_ptr<ICombatCameraWorld> MakeCombatCameraGameWorld()
{
    return std::make_unique<CombatCameraGameWorld>();
}
