// TriggerMesh: the flat mesh a trigger of the game (a polygon on the ground) has in the scene.
//
// The outline is dropped onto the ground by the scene's own ray queries, triangulated in the x-y plane and
// optionally extruded into a closed volume for the stencil highlight. Ray queries hit the flat triangles
// from above (so the mouse and the camera ray can pick triggers) and report the mesh's user, the game
// object that made it; the trigger passes draw the outline and fill, or the walls of an extruded mesh.
// The mesh is a part of its own over one process-wide node; the render list files it into the rooms under
// the centre of its box.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"
#include "models/part.h"
#include "scene/scenegob.h"

#include <cstdint>

class IScene;
class SceneQuery;

class TriggerMesh : public Part, public ISceneTriggerMesh
{
public:
    // An empty mesh over the "trigger" node: colour and bounds zero, no points, default draw values.
    TriggerMesh();
    ~TriggerMesh() override;

    TriggerMesh* AsTriggerMesh() override { return this; }

    // The five values of the highlight pass.
    void SetDrawParams(const Vector& colour, float alpha, bool pulse, float pulseRate, bool additive);
    // Stores the three values (the height as its absolute value); with `extruded` set and at least two
    // points the walls and caps are built anew. Clearing the flag keeps the old walls.
    void SetExtrusion(bool extruded, float height, int32_t highlightLayer);

    // Appends the triangles of the polygon whose point indices `list` holds, ears first from the point
    // of smallest x; a point inside an ear splits the polygon along the diagonal to it.
    void Triangulate(const int32_t* list, int32_t count);

    // The segment from p0 to *p1 against the triangles, crossed from above (front to back) only, when the
    // query accepts the trigger material and the segment meets the box: at the first crossing *p1 moves
    // there, the point goes to out and the query learns the user, the trigger material and the normal.
    int TestSegment(const Vector& p0, Vector* p1, Vector* out, SceneQuery* query);

    // ISceneTriggerMesh.
    void GetBounds(Vector& outMin, Vector& outMax) const override;
    void Draw() override;
    void DrawWalls() override;
    bool IsExtruded() const override { return m_bExtruded != 0; }
    int GetHighlightLayer() const override { return int(uint8_t(m_nHighlightLayer)); }
    Vector GetHighlightColour() const override { return m_vHighlightColour; }
    float GetHighlightAlpha() const override { return m_fHighlightAlpha; }
    bool IsPulsing() const override { return m_bPulse != 0; }
    float GetPulseRate() const override { return m_fPulseRate; }
    bool IntersectSegment(const Vector& start, const Vector& end, SceneQuery* query, float weight,
                          Vector* outPoint) override;

    float m_afColour[4] = {};
    Vector m_vBoundsMin;
    Vector m_vBoundsMax;
    EngineArray<Vector> m_aPoints;
    EngineArray<Vector> m_aWallStrip;
    EngineArray<Vector> m_aTopCap;
    EngineArray<Vector> m_aBottomCap;
    // The game object that made the mesh; ray hits report it.
    void* m_pUser = nullptr;
    uint8_t m_bExtruded = 0;
    float m_fExtrudeHeight = 0.0f;
    int32_t m_nHighlightLayer = 0;
    Vector m_vHighlightColour{1.0f, 1.0f, 1.0f};
    float m_fHighlightAlpha = 0.5f;
    uint8_t m_bPulse = 0;
    float m_fPulseRate = 1.0f;
    uint8_t m_bAdditive = 0;
    // Three points a triangle.
    EngineArray<Vector> m_aTriangles;
};

// Builds a mesh over the polygon: each point is dropped onto the scene's ground (unless `grounded`), the
// box and triangles are made and the mesh is filed into the rooms of the scene's render list. `colour` is
// red, green, blue and alpha of the outline and fill (alpha 0 hides them). Null for a null point list.
TriggerMesh* CreateTriggerMesh(IScene* scene, const Vector* points, int32_t count, bool grounded,
                               const float colour[4], void* user);
// Takes the mesh out of every room of the scene; the owner deletes it afterwards.
void SceneRemoveTriggerMesh(IScene* scene, TriggerMesh* mesh);
