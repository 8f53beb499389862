// CCrowdObject: the game object of a crowd (object type 13): up to 60 background walkers of an area that
// wander between goal points inside an outline of at most 6 points, stop to talk, scratch or browse, keep
// apart, shy away from the player and the henchman and from blocked ground. The walkers are plain records
// inside the crowd (world/crowdvehicle.h), each with its own creature model. The crowd has no positional
// part. Its template ("CWD ") gives the appearance row of the 2DA "CrowdList" and the walkers' animations.
//
// Instance fields (one struct of the area's "CrowdList"), after the common object fields:
//   "ActivityLevel" byte (5), "NumVehicles" byte (required; above 60 reads as 60), "AreaPolygon" list
//   (required; structs with the vector "Position", only the first 6 read), "GoalList" list (required, at
//   most 30; structs with "Type" byte, "Position" vector, "Radius" float, "Loiter" dword and "ActionList",
//   at most 4 structs with the byte "Action", default 1).
// Only the definition is saved: every activation spawns the walkers afresh.
//
// Crowd attributes ("CWA ", resource type 3025, named by column "CrowdAttrib" of the "CrowdList" row): the
// list "CharacterTypes" of structs with "MixRatio" float, "AppearanceRow" int and the list "Palette" of
// structs holding one colour under "AngryGuy".
#pragma once

#include "objects/gameobject.h"
#include "world/crowdvehicle.h"

#include <cfloat>
#include <cstdint>

class CArea;
class CCrowdBlueprint;

class CCrowdObject : public CGameObject
{
public:
    static constexpr int32_t kMaxPolygonPoints = 6;
    static constexpr int32_t kMaxGoals = 30;
    static constexpr int32_t kMaxVehicles = 60;
    static constexpr uint16_t kResTypeAttributes = 3025;
    static constexpr uint8_t kDefaultActivityLevel = 5;
    static constexpr uint64_t kSteeringInterval = 5;
    static constexpr int32_t kSpawnAttempts = 22;
    static constexpr int32_t kRandomSpawnAttempts = 20;
    // Rules table whose column 0, at the row labelled with the crowd's tag, stops ground re-snapping.
    static constexpr int32_t kGroundSnapTable = 181;

    CCrowdObject();
    ~CCrowdObject() override;

    void Remove() override;
    void Init() override;
    void Update() override;
    CCrowdObject* AsCrowd() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "CWD " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    void Activate() override;
    void Deactivate(int32_t keepActive) override;
    float GetPersonalRadius() override { return m_fPersonalRadius; }

    // The template's appearance; 0 without a blueprint.
    int32_t GetAppearance() const;

    // ---- Steps of activation and update, also run on their own by tools and tests
    // Gives the walkers their character types and models from the attributes file; 0 when the file or
    // its top struct is missing (the walkers then have no models).
    int AssignCharacterTypes();
    // Puts the walker on a safe random point inside the crowd and sends it to a random goal.
    void SetRandomSpawnPoint(CCrowdVehicle& vehicle);
    // Walkers that reached an exit goal go on from an entry goal.
    void UpdateExits();
    void UpdateVehicles(bool full);

    // Whether the point lies inside the crowd's outline (tested in x and y).
    bool ContainsPoint(const Vector& point) const;
    int32_t GetGroundSnappingOff() const { return m_bGroundSnappingOff; }

    int32_t GetVehicleCount() const { return m_nVehicleCount; }
    CCrowdVehicle& GetVehicle(int32_t index) { return m_aVehicles[index]; }
    const CCrowdVehicle& GetVehicle(int32_t index) const { return m_aVehicles[index]; }
    int32_t GetGoalCount() const { return m_nGoalCount; }
    const CCrowdGoal& GetGoal(int32_t index) const { return m_aGoals[index]; }
    int32_t GetPointCount() const { return m_nPointCount; }
    const Vector& GetPoint(int32_t index) const { return m_aPolygon[index]; }
    const Vector& GetCentre() const { return m_vCentre; }
    float GetRadius() const { return m_fRadius; }
    uint8_t GetActivityLevel() const { return m_nActivityLevel; }
    // The walker whose values are shown as debug text each frame; -1 none.
    void SetDebugVehicle(int32_t index) { m_nDebugVehicle = index; }

private:
    const CCrowdBlueprint* Blueprint() const;
    // A random goal of the list (the base generator, modulo the goal count).
    const CCrowdGoal* RandomGoal() const;
    void ShowDebugVehicle() const;
    void ComputeShape();
    void ReadGroundSnapping();

    Vector m_aPolygon[kMaxPolygonPoints];
    Vector m_vCentre;
    float m_fRadius = 0.0f;
    int32_t m_nPointCount = 0;
    Vector m_vPlayerPosition;
    CCrowdGoal m_aGoals[kMaxGoals];
    CCrowdVehicle m_aVehicles[kMaxVehicles];
    int32_t m_nVehicleCount = 0;
    int32_t m_nDebugVehicle = -1;
    uint8_t m_nGoalCount = 0;
    uint8_t m_nActivityLevel = kDefaultActivityLevel;
    uint64_t m_nLastSteeringFrame = 0;
    uint64_t m_nSteeringInterval = kSteeringInterval;
    float m_fPersonalRadius = 0.1f;
    float m_fMinX = FLT_MAX;
    float m_fMinY = FLT_MAX;
    float m_fMaxX = -FLT_MAX;
    float m_fMaxY = -FLT_MAX;
    int32_t m_bGroundSnappingOff = 0;
};
