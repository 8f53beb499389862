// The lightning emitter: an electric bolt from the emitter to its target object.
//
// The bolt is a chain of control points on a curve from the emitter to the target, displaced at random and
// regenerated every controlptdelay seconds, with new end points every lightningDelay seconds; particles are
// strung along the curve, pushed sideways into a zigzag and drawn as one ribbon. Branches are further
// lightning parts on the same node, each aiming at a small target gob of its own; the main bolt places,
// carries and deletes them.
#pragma once

#include "models/emitterpart.h"

#include <vector>

class LightningEmitterPart final : public EmitterPart
{
public:
    explicit LightningEmitterPart(ModelNode* node) : EmitterPart(node, kEmitterUpdateLightning) {}
    // Deletes each branch's target gob, then the branch.
    ~LightningEmitterPart() override;

    // The emitter's set-up, a life of 1 s, the target search (for every bolt), fresh point lists and the
    // branches.
    void Init() override;
    void UpdateKind(float dt) override;
    // 0 without a target; else the distance to it plus the largest particle size.
    void UpdateBounds() override;
    LightningEmitterPart* AsLightning() override { return this; }

    // Makes this part a branch: two control points, no branches of its own, a target gob of its own.
    void InitBranch();
    // Remembers the vector to the target and the emitter's position, for Follow.
    void StoreBoltFrame();
    // Each active branch draws its ribbon.
    void RenderBranches();

    void Regenerate();
    void NewEndpoints();
    void BuildBolt(float s, float dt);
    void PlaceBranches();
    void Follow();

    Vector m_vBoltVector;
    Vector m_vBoltEmitter;
    std::vector<Vector> m_aControlPoints;
    std::vector<Vector> m_aPrevControlPoints;
    std::vector<Vector> m_aTangents;
    std::vector<Vector> m_aPrevTangents;
    std::vector<LightningEmitterPart*> m_aBranches;
    std::vector<int32_t> m_aBranchAttach;
    int32_t m_nActiveBranches = 0;
    uint8_t m_bBranch = 0;

private:
    void DeleteBranches();
    // A branch's own target (owned by the branch).
    Gob* m_pBranchTarget = nullptr;
};
