// CTrigger: the game object of a trigger (object type 4): an invisible outline on the ground that reacts when
// objects walk into or out of it. Entering runs its "OnEnter" script, fires its trap, starts an area transition
// (the player only; with a random encounter possibly a minigame mission from "mgrandom") or joins the combat
// area it may carry; leaving runs "OnExit" and leaves the combat area. It also answers clicks, disarming,
// user-defined and conversation events, shows a tinted volume over its outline while its room is loaded and
// the transition text while the player points at it.
//
// Saved fields besides the common ones: "RandomEncounter" int (0, written when not 0); "Geometry" (list of
// "Vertex" vectors, the outline; required) and the combat area's fields (world/triggercombatarea.h).
#pragma once

#include "base/qorstring.h"
#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"
#include "world/polygon.h"
#include "world/triggercombatarea.h"

#include <memory>

class CLootDrops;
class CScriptEvent;

class CTrigger : public CGameObject
{
public:
    // A conversation whose voice-over is not ready is tried again 1 ms later, at most this many times.
    static constexpr int32_t kMaxConversationRetries = 300;

    CTrigger();
    ~CTrigger() override;

    void Remove() override;
    void Init() override;
    void Update() override;
    CTrigger* AsTrigger() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "TRG " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    void Activate() override;
    void Deactivate(int32_t keepActive) override;
    void HighlightOn() override;
    void HighlightOff() override;
    const CResRef* GetScript(int32_t slot) override;

    // Blueprint values; each asserts "CTrigger::<accessor>() Static CResObject NULL" without a blueprint
    // and answers 0 or empty.
    int32_t GetOneShot() const;
    int32_t GetIsTrap() const;
    int32_t GetIsDetectable() const;
    int32_t GetIsDisarmable() const;
    int32_t GetIsAreaTransition() const;
    int32_t GetIsHenchmanData() const;
    CQorString GetLinkedToTag() const;
    CQorString GetLinkedToArea() const;
    CQorLocString GetAreaTransitionText() const;

    const CPolygon& GetGeometry() const { return m_Geometry; }
    // Hosts and tests that build a trigger's outline in code.
    CPolygon& GetGeometry() { return m_Geometry; }
    // The outline tests; false while the trigger is inactive.
    bool ContainsPoint(const Vector& point);
    bool IntersectsSegment(const Vector& a, const Vector& b);
    // Whether the object may step into or out of the outline: always, unless the trigger's combat area
    // holds the object as a participant and its enter (leave) gate is shut.
    bool CanObjectEnter(uint32_t objectId) const;
    bool CanObjectLeave(uint32_t objectId) const;
    // Of the edge nearest to the player, the end farther from the player (the second end on a tie); false
    // without a player or an outline.
    bool GetNearestEdgeFarEnd(Vector& out) const;
    // The trigger's combat area, or null; CreateCombatArea gives it one (hosts and tests).
    CTriggerCombatArea* GetCombatArea() const { return m_pCombatArea.get(); }
    CTriggerCombatArea* CreateCombatArea();
    CLootDrops* GetCombatLootDrops() const { return m_pCombatArea != nullptr ? &m_pCombatArea->m_Rewards : nullptr; }

    // The player walked into an area transition: the world map, a minigame mission or the linked area.
    void OnEnterAreaTransition();
    // Row of "mggroupdata" that "mgrandom" gives for the pair of areas; -1 without one.
    static int32_t GetMissionRow(const CQorString& fromAreaTag, const CQorString& toArea);
    // The display volume's look for the trigger's kind (only while active).
    void RefreshVolumeLook();

    uint32_t m_nLastEnteringId = 0xFFFFFFFFu;
    uint32_t m_nLastExitingId = 0xFFFFFFFFu;
    uint32_t m_nLastDisarmingId = 0xFFFFFFFFu;
    int32_t m_bHighlighted = 0;
    int32_t m_nRandomEncounter = 0;

private:
    void HandleScriptEvent(CScriptEvent& event, uint32_t callerId);
    // Conversation events wait (1 ms at a time, a bounded number of times) for a voice-over to be ready.
    bool RepostUntilVoiceReady(const CScriptEvent& event, uint32_t callerId, CGameObject* pVoiced);
    // Posts the event that deactivates the trigger, carrying a script event of that type.
    void PostSelfDeactivate(uint16_t payloadType);

    CGameObject_Positional m_Positional;
    CGameObject_AI m_AI;
    CPolygon m_Geometry;
    std::unique_ptr<CTriggerCombatArea> m_pCombatArea;
    int32_t m_nConversationRetries = 0;
};
