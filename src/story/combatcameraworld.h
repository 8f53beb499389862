// ICombatCameraWorld: everything the combat camera reads of the game and changes in it, asked by object id.
//
// The combat camera frames fighters, tests sight lines against the area and fades what stands in the way;
// it reaches the objects, the active area, the application and the settings table only through this
// interface. The game's implementation (CombatCameraGameWorld) reads the live objects; tests give a world of
// their own. Ids that resolve to nothing answer "no" and zero everywhere.
#pragma once

#include "base/vectormath.h"

#include <cstdint>
#include <vector>

class CQorTable;

// A placeable as the fading sees it.
struct CCombatCameraPlaceable
{
    uint32_t m_nId = 0;
    bool m_bMarked = false;
    float m_fBaseOpacity = 1.0f;
    float m_fOpacity = 1.0f;
};

class ICombatCameraWorld
{
public:
    virtual ~ICombatCameraWorld() = default;

    // ---- Objects
    // The player creature; the invalid id when there is none.
    virtual uint32_t GetPlayerId() const = 0;
    virtual bool Exists(uint32_t id) const = 0;
    virtual bool IsPlayer(uint32_t id) const = 0;
    virtual bool IsCreature(uint32_t id) const = 0;
    virtual bool IsPlaceable(uint32_t id) const = 0;
    virtual bool HasBodyModel(uint32_t id) const = 0;
    virtual Vector GetPosition(uint32_t id) const = 0;
    // The unit vector the object faces along.
    virtual Vector GetOrientationVector(uint32_t id) const = 0;
    // The body model's orientation (identity without one).
    virtual Quaternion GetModelOrientation(uint32_t id) const = 0;
    // The world position of a named node of a creature's body model; false when there is none.
    virtual bool GetNodePosition(uint32_t id, const char* node, Vector& out) const = 0;
    virtual float GetHeadBoneHeight(uint32_t id) const = 0;
    virtual float GetPersonalRadius(uint32_t id) const = 0;
    virtual bool HasStatus(uint32_t id, int status) const = 0;
    virtual bool HasStatusWithParam(uint32_t id, int status, int parameter) const = 0;
    virtual bool IsDeadOrDying(uint32_t id) const = 0;
    // Whether the object's position changed since the last frame.
    virtual bool IsMoving(uint32_t id) const = 0;
    // True when the object has a body model whose "drawn this frame" flag (0x80000) is clear.
    virtual bool IsBodyModelUndrawn(uint32_t id) const = 0;
    // Whether the creature's combat animation queue is busy.
    virtual bool IsCombatAnimationBusy(uint32_t id) const = 0;
    // The creature the object targets; the invalid id for none.
    virtual uint32_t GetCurrentTarget(uint32_t id) const = 0;
    virtual bool IsActive(uint32_t id) const = 0;
    virtual bool IsNeutralFaction(uint32_t id) const = 0;
    // A creature's own opacity field (1.0 while no other code fades it) and its body model's opacity.
    virtual float GetOwnOpacity(uint32_t id) const = 0;
    virtual float GetModelOpacity(uint32_t id) const = 0;
    // Sets the body model's opacity, and the second model part's when there is one.
    virtual void SetModelOpacity(uint32_t id, float opacity) = 0;

    // ---- The application
    // Paused (or a pause requested) without the combat pause.
    virtual bool IsPausedOutsideCombat() const = 0;
    virtual bool IsCombatPause() const = 0;
    virtual bool IsPanelOpen(int32_t panelType) const = 0;
    // Whether the application's focus creature is set (focus mode picks the second automatic row).
    virtual bool HasFocusCreature() const = 0;
    // Whether the player's input may steer the camera.
    virtual bool IsCameraControlAllowed() const = 0;
    // Hides the mouse cursor and puts it at the centre of the window while the window is active.
    virtual void CentreCursor() = 0;
    // The kind of camera behaviour that ran before the present one (0 when unknown).
    virtual int32_t GetPreviousCameraKind() const = 0;
    // The player's camera-input receiver takes input again (when the combat camera goes away).
    virtual void EnableCameraInput() = 0;
    // The settings rows; null when the table is not there.
    virtual const CQorTable* GetSettingsTable() const = 0;

    // ---- The active area
    virtual bool HasArea() const = 0;
    // The walkable ground under the point; -9 when no walk mesh lies there.
    virtual float GetHeightAtPoint(const Vector& point) const = 0;
    // The segment against the walk meshes of the room under `from` and the rooms it crosses, between the
    // lower end minus 1 and the higher plus 1: true with the hit nearest to `from`.
    virtual bool HitTestWalkmesh(const Vector& from, const Vector& to, float radius, Vector& hit) const = 0;
    // The segment against the placeables: true on a hit (the nearest into *hit when given); with `mark`
    // every placeable hit that may fade gets its occluder mark.
    virtual bool HitTestPlaceables(const Vector& from, const Vector& to, float radius, bool mark,
                                   Vector* hit) = 0;
    virtual void ClearOccluderMarks() = 0;
    // Each placeable of the active area takes its model's present opacity as its base opacity.
    virtual void RecordBaseOpacities() = 0;
    virtual void GetPlaceables(std::vector<CCombatCameraPlaceable>& out) const = 0;
    // The participants of the combat areas the player stands in; with `activeOnly` only of areas whose
    // combat is on.
    virtual void GetCombatParticipants(bool activeOnly, std::vector<uint32_t>& out) const = 0;
    // The scene's focus position (what level of detail and sound centre on).
    virtual void SetFocusPosition(const Vector& position) = 0;
};
