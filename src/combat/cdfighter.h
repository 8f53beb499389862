// CCdFighter: a fighter's body as a collision tree, the named collision volumes of its body model chosen
// by the appearance's skeleton kind (0 to 8). Hit detection sweeps it, with its weapon children, against
// another fighter's.
//
// The parts point into the body model's volumes, so the fighter goes whenever that model goes: the
// creature deletes it on deactivation and when it is given a new model.
#pragma once

#include "combat/cdtree.h"

#include <cstdint>
#include <vector>

class CAnimBase;

class CCdFighter : public CCdTree
{
public:
    // Skeleton kinds with a table of volumes.
    static constexpr int32_t kSkeletonKinds = 9;

    // Most parts any skeleton kind names.
    static constexpr int32_t kMaxFighterParts = 14;

    // Takes the table of the skeleton kind and finds its volumes in the binding's body model (Build); a
    // kind outside 0..8, a missing model or a missing name leaves it without parts (the first two warn).
    CCdFighter(CAnimBase* pAnimBase, int32_t skeleton);
    ~CCdFighter() override = default;

    // The volume names of a skeleton kind in part order (bit i of a mask is part i); empty for another kind.
    static std::vector<const char*> GetPartNames(int32_t skeleton);

    int32_t GetSkeleton() const { return m_nSkeleton; }

private:
    int32_t m_nSkeleton;
};
