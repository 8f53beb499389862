// CCdFighter: a fighter's collision shapes, the named collision volumes of its body model that hit
// detection sweeps against another fighter's, chosen by the appearance's skeleton kind (0 to 8).
//
// The shapes point into the body model's parts, so they go whenever that model goes: the creature deletes
// them on deactivation and when it is given a new model. Sweeping and weapon shapes join with hit
// detection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CAnimBase;
class Part;

class CCdFighter
{
public:
    // Skeleton kinds with a table of volumes.
    static constexpr int32_t kSkeletonKinds = 9;

    // Takes the table of the skeleton kind and finds its volumes in the binding's body model; a kind outside
    // 0..8 gives no parts and a warning.
    CCdFighter(CAnimBase* pAnimBase, int32_t skeleton);
    virtual ~CCdFighter() = default;
    CCdFighter(const CCdFighter&) = delete;
    CCdFighter& operator=(const CCdFighter&) = delete;

    // The volume names of a skeleton kind in part order (bit i of a mask is part i); empty for another kind.
    static std::vector<const char*> GetPartNames(int32_t skeleton);

    int32_t GetSkeleton() const { return m_nSkeleton; }
    int32_t GetPartCount() const { return int32_t(m_apParts.size()); }
    // Part i of the table, null when the body model lacks it or i is out of range.
    Part* GetPart(int32_t index) const
    {
        return index >= 0 && index < GetPartCount() ? m_apParts[size_t(index)] : nullptr;
    }
    // Whether every named volume was found.
    bool IsComplete() const { return m_bComplete; }

private:
    int32_t m_nSkeleton;
    std::vector<Part*> m_apParts;
    bool m_bComplete = false;
};
