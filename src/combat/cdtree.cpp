/*
 * Gathers pointers to a model's collision volumes into a flat part list and sweeps them against
 * another tree's, reporting hits as bit masks. One of the Build functions fills the parts, and
 * SetWeaponTrees can add weapon trees as children. Collide asks the selected children first and
 * sweeps its own parts only when none of them hit. Sweeps leave marks on the volumes of both
 * trees; ResetSweepModes clears them for one tree and its children, so each side needs its own
 * call.
 */
#include "combat/cdtree.h"

#include "base/qordebug.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/cdvolume.h"

#include <algorithm>
#include <cstring>

// Defined here and not in the header because destroying the owned models needs the full CAnimBase
// type, which the header only declares.
CCdWeaponSet::CCdWeaponSet() = default;
CCdWeaponSet::~CCdWeaponSet() = default;

namespace
{
// Volumes ordered by name compare this many leading bytes.
constexpr size_t kCdTreeSortedNameBytes = 64;
// Bits a result mask has room for; parts of the other tree past them cannot be reported.
constexpr int32_t kCdTreeMaskBits = 32;
} // namespace

CCdTree::~CCdTree()
{
    ReleaseSharedWeapons();
    // A fighter's parts live in the body model; only a tree of one part it was handed may own that part.
    if (m_aPartNames.empty() && m_bOwnsSinglePart && m_apParts.size() == 1)
        delete m_apParts[0];
}

// Letting go may destroy the trees that m_lstChildren points at, so a caller that goes on using
// this tree must empty that list too.
void CCdTree::ReleaseSharedWeapons()
{
    m_pSharedWeapons.reset();
    m_pSharedSecWeapons.reset();
}

void CCdTree::ResetSweepModes()
{
    for (CdVolume* pPart : m_apParts)
        if (pPart != nullptr)
            pPart->SetSweepMode(0);
    for (CCdTree* pChild : m_lstChildren)
        if (pChild != nullptr)
            pChild->ResetSweepModes();
}

CdVolume* CCdTree::FindPartByPrefix(Gob* pModel, const char* name)
{
    if (pModel == nullptr || name == nullptr)
        return nullptr;
    // Only the length of the wanted name is compared, so HeadBone_Collision would also find
    // HeadBone_Collision01; among several matches the first in the model's order wins.
    const size_t length = std::strlen(name);
    for (CdVolume* pVolume : pModel->m_apVolumeParts)
    {
        const char* partName = pVolume != nullptr ? pVolume->GetName() : nullptr;
        if (partName != nullptr && std::strncmp(partName, name, length) == 0)
            return pVolume;
    }
    return nullptr;
}

int CCdTree::Build(CAnimBase* pAnimBase)
{
    Gob* pModel = pAnimBase != nullptr ? pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    m_apParts.clear();
    if (pModel == nullptr)
    {
        QOR_WARNING("CCdTree::Build(): pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) == NULL");
        return 0;
    }
    // The parts move over only when the list is complete: skipping a missing name would shift
    // every later part to a lower bit.
    std::vector<CdVolume*> parts;
    parts.reserve(m_aPartNames.size());
    for (const char* name : m_aPartNames)
    {
        CdVolume* pPart = FindPartByPrefix(pModel, name);
        if (pPart == nullptr)
            return 0;
        parts.push_back(pPart);
    }
    m_apParts = std::move(parts);
    return 1;
}

int CCdTree::BuildUnknown(CAnimBase* pAnimBase, int32_t sort)
{
    Gob* pModel = pAnimBase != nullptr ? pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pModel == nullptr)
    {
        QOR_WARNING("CCdTree::BuildUnknown(): model == NULL");
        return 0;
    }
    return BuildUnknownFromModel(pModel, sort);
}

int CCdTree::BuildUnknownFromModel(Gob* pModel, int32_t sort)
{
    m_apParts.clear();
    if (pModel == nullptr || pModel->m_apVolumeParts.empty())
        return 0;
    std::vector<CdVolume*> parts = pModel->m_apVolumeParts;
    // A null entry has to be refused before the sort, whose comparison calls GetName on the
    // volumes.
    if (std::find(parts.begin(), parts.end(), nullptr) != parts.end())
        return 0;
    if (sort != 0)
        std::stable_sort(parts.begin(), parts.end(),
                         [](const CdVolume* a, const CdVolume* b)
                         { return std::strncmp(a->GetName(), b->GetName(), kCdTreeSortedNameBytes) < 0; });
    m_apParts = std::move(parts);
    return 1;
}

int CCdTree::BuildUnknownFromPart(CdVolume* pPart)
{
    m_apParts.assign(1, pPart);
    return 1;
}

void CCdTree::SetWeaponTrees(const std::shared_ptr<CCdWeaponSet>& pPrimary,
                             const std::shared_ptr<CCdWeaponSet>& pSecondary)
{
    ReleaseSharedWeapons();
    m_lstChildren.clear();
    // Order decides the child bits: with one tree in each set, the primary takes bits 30 and 31
    // and the secondary 28 and 29. A null set adds nothing.
    for (const std::shared_ptr<CCdWeaponSet>* pSet : {&pPrimary, &pSecondary})
        if (*pSet != nullptr)
            for (const std::unique_ptr<CCdTree>& pTree : (*pSet)->m_apTrees)
                m_lstChildren.push_back(pTree.get());
    m_pSharedWeapons = pPrimary;
    m_pSharedSecWeapons = pSecondary;
}

void CCdTree::ClearWeaponTrees()
{
    // The raw pointers go before the sets that own their trees, so none is left dangling.
    m_lstChildren.clear();
    ReleaseSharedWeapons();
}

uint32_t CCdTree::Collide(CCdTree* pOther, uint32_t mask, float extra)
{
    if (pOther == nullptr)
        return 0;
    if ((mask & kChildBits) != 0)
    {
        uint32_t hit = 0;
        // Child k takes the two bits at 30 - 2k; children past the sixteenth have no bits.
        for (size_t k = 0; k < m_lstChildren.size() && k < 16; ++k)
        {
            // A child gets no child bits, so the recursion stops there. With mask 0x90000000 the
            // first child gets 2 (its part 1) and the second gets 1 (its part 0).
            const uint32_t childMask = (mask >> (30 - 2 * k)) & 3u;
            if (m_lstChildren[k] != nullptr)
                hit |= m_lstChildren[k]->Collide(pOther, childMask, extra);
        }
        if (hit != 0)
            return hit;
        // Kept as it always was: the child bits are flipped, not cleared, before the own parts sweep.
        mask ^= kChildBits;
    }
    if (mask == 0)
        return 0;
    uint32_t result = 0;
    const int32_t otherCount = std::min(pOther->GetPartCount(), kCdTreeMaskBits);
    // The shift test ends the loop once no higher bit is left: mask 5 sweeps parts 0 and 2 and
    // stops at 3.
    for (int32_t i = 0; i < GetPartCount() && i < kCdTreeMaskBits && (mask >> i) != 0; ++i)
    {
        CdVolume* pPart = m_apParts[size_t(i)];
        if (((mask >> i) & 1u) == 0 || pPart == nullptr)
            continue;
        pPart->AddSweepMode(1);
        const float reach = pPart->GetScaledRadius() + extra;
        for (int32_t j = 0; j < otherCount; ++j)
        {
            CdVolume* pOtherPart = pOther->m_apParts[size_t(j)];
            if (pOtherPart != nullptr && pPart->Sweep(pOtherPart, reach, pOtherPart->GetScaledRadius()) != 0)
            {
                pOtherPart->AddSweepMode(2);
                result |= 1u << j;
            }
        }
    }
    return result;
}

uint32_t CCdTree::CollideAll(CCdTree* pOther, float extra)
{
    const int32_t count = GetPartCount();
    // Eleven parts give 0x7FF, which has no child bits, so the children stay out. Shifting by 32
    // would be undefined, so counts from 32 up take all ones.
    const uint32_t mask = count <= 0 || count >= kCdTreeMaskBits ? 0xFFFFFFFFu : (1u << count) - 1u;
    return Collide(pOther, mask, extra);
}

uint32_t CCdTree::TestPoint(const Vector& point, float radius)
{
    uint32_t result = 0;
    for (int32_t i = 0; i < GetPartCount(); ++i)
    {
        CdVolume* pPart = m_apParts[size_t(i)];
        if (pPart == nullptr)
            continue;
        // The mark is set whether or not the point turns out to be near. Parts from 32 on are
        // tested too but have no bit in the result.
        pPart->SetSweepMode(1);
        const Gob* pGob = pPart->GetGob();
        const float scale = pGob != nullptr ? pGob->GetScale() : 1.0f;
        if (pPart->IsNear(point, 0.0f, radius * scale) && i < kCdTreeMaskBits)
            result |= 1u << i;
    }
    return result;
}
