// CCdTree: a flat set of collision volumes (the CdVolume parts of a model) that melee hit detection sweeps
// against another tree's, with optional child trees for the weapons a fighter holds.
//
// Masks select what takes part in a sweep: bits 0 to 27 are the tree's own parts (part i is bit i), and
// the top four bits select parts of the first two children (bits 30 and 31 the first child's parts 0 and
// 1, bits 28 and 29 the second child's). A result mask names the other tree's parts that were touched.
//
// Trees built from a skeleton's names, a whole model or a single part point into the model's part tree:
// they must go before the model does. Weapon children belong to a style's weapon set, which the tree keeps
// alive through its shared reference for as long as they are its children.
#pragma once

#include "base/vectormath.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAnimBase;
class CdVolume;
class Gob;
class CCdTree;

// The weapon models of a style and one collision tree per model. A style descriptor and the fighters that
// carry its weapons share one set; it goes when the last of them lets go.
struct CCdWeaponSet
{
    CCdWeaponSet();
    ~CCdWeaponSet();
    CCdWeaponSet(const CCdWeaponSet&) = delete;
    CCdWeaponSet& operator=(const CCdWeaponSet&) = delete;

    std::vector<std::unique_ptr<CAnimBase>> m_apModels;
    std::vector<std::unique_ptr<CCdTree>> m_apTrees;
};

class CCdTree
{
public:
    // Parts a mask can select; the four bits above them select children.
    static constexpr int32_t kMaskableParts = 28;
    static constexpr uint32_t kChildBits = 0xF0000000u;

    CCdTree() = default;
    virtual ~CCdTree();
    CCdTree(const CCdTree&) = delete;
    CCdTree& operator=(const CCdTree&) = delete;

    // Every own part's sweep mark back to 0, then every child's. Called after a round of hit checks.
    virtual void ResetSweepModes();

    // Finds each of the tree's part names in the body model (slot 255) of the binding; 1 when all were
    // found. A missing model or name leaves the tree without parts.
    int Build(CAnimBase* pAnimBase);
    // Every volume of the binding's body model (slot 255), ordered by name when `sort` is set.
    int BuildUnknown(CAnimBase* pAnimBase, int32_t sort);
    // Every volume of the model; 0 and no parts for a model without volumes or with a null entry.
    int BuildUnknownFromModel(Gob* pModel, int32_t sort);
    // A tree of the one part; whether the tree deletes it is the caller's SetOwnsSinglePart.
    int BuildUnknownFromPart(CdVolume* pPart);
    void SetOwnsSinglePart(bool owns) { m_bOwnsSinglePart = owns; }

    // The weapon trees of a style become the children, primary ones first; the tree shares the sets (and
    // so keeps them) until the next call or ClearWeaponTrees.
    void SetWeaponTrees(const std::shared_ptr<CCdWeaponSet>& pPrimary,
                        const std::shared_ptr<CCdWeaponSet>& pSecondary);
    // No weapon children, and the shared sets let go.
    void ClearWeaponTrees();

    // Sweeps the parts (and children) the mask selects against every part of the other tree, each
    // inflated by its scaled radius (own parts by `extra` more); the mask of the other tree's parts hit.
    uint32_t Collide(CCdTree* pOther, uint32_t mask, float extra);
    // Collide with every own part; a tree without parts passes every bit, so only its children sweep.
    uint32_t CollideAll(CCdTree* pOther, float extra);
    // The mask of the own parts whose volume comes within the radius (scaled by the volume's gob) of the
    // point.
    uint32_t TestPoint(const Vector& point, float radius);

    // The first volume of the model whose name begins with `name`; null when none does.
    static CdVolume* FindPartByPrefix(Gob* pModel, const char* name);

    int32_t GetPartCount() const { return int32_t(m_apParts.size()); }
    // Part i, null when i is out of range.
    CdVolume* GetPart(int32_t index) const
    {
        return index >= 0 && index < GetPartCount() ? m_apParts[size_t(index)] : nullptr;
    }
    const std::vector<CCdTree*>& GetChildren() const { return m_lstChildren; }
    const std::shared_ptr<CCdWeaponSet>& GetSharedWeapons() const { return m_pSharedWeapons; }

protected:
    // The part names Build looks for, in part order; empty for trees built from a model or a part.
    std::vector<const char*> m_aPartNames;
    std::vector<CdVolume*> m_apParts;

private:
    void ReleaseSharedWeapons();

    std::shared_ptr<CCdWeaponSet> m_pSharedWeapons;
    // The secondary weapons the children also point into; kept only so that they outlive the children.
    std::shared_ptr<CCdWeaponSet> m_pSharedSecWeapons;
    bool m_bOwnsSinglePart = false;
    // Weapon trees (owned by the shared sets).
    std::vector<CCdTree*> m_lstChildren;
};
