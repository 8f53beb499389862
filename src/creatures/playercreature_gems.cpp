// The gems the player carries and wears: the carried list in the order shown to the player, and moving a
// gem between the list and a socket of the amulet with its effects.
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "creatures/playercreature.h"
#include "objects/gem.h"

#include <cstring>
#include <string>
#include <utility>

namespace playergems
{
CQorString GemNameText(const CGem& gem)
{
    CQorString text;
    if (g_pQorBase != nullptr && g_pQorBase->GetTlkTable() != nullptr)
        g_pQorBase->GetTlkTable()->FetchString(text, gem.m_nNameStrRef, 1, 0);
    return text;
}

// The gem's place in the list: its kind, then its name's text.
struct CGemSortKey
{
    int32_t m_nRank;
    std::string m_sName;

    explicit CGemSortKey(const CGem& gem) : m_nRank(gem.m_nKind), m_sName(GemNameText(gem).CStr()) {}
    bool operator<(const CGemSortKey& other) const
    {
        if (m_nRank != other.m_nRank)
            return m_nRank < other.m_nRank;
        return std::strcmp(m_sName.c_str(), other.m_sName.c_str()) < 0;
    }
};

// Whether the gem's effects act now: always, or only in combat mode for a combat-only gem.
bool GemActs(const CGem& gem, int32_t inCombat)
{
    return inCombat != 0 || !gem.IsCombatOnly();
}
} // namespace playergems

using namespace playergems;

int32_t CPlayerCreature::CountGemsOfKind(int32_t kind) const
{
    int32_t count = 0;
    for (const std::unique_ptr<CGem>& pGem : m_aGems)
        if (pGem->m_nKind == kind)
            ++count;
    return count;
}

int32_t CPlayerCreature::GetGemKindByItem(int32_t itemId) const
{
    for (const std::unique_ptr<CGem>& pGem : m_aGems)
        if (pGem->m_nItemId == itemId)
            return pGem->m_nKind;
    return -1;
}

std::unique_ptr<CGem> CPlayerCreature::RemoveGemAt(int32_t index)
{
    if (index < 0 || size_t(index) >= m_aGems.size())
        return nullptr;
    std::unique_ptr<CGem> pGem = std::move(m_aGems[size_t(index)]);
    m_aGems.erase(m_aGems.begin() + index);
    return pGem;
}

CGem* CPlayerCreature::GetGemOfKind(int32_t kind) const
{
    const int32_t index = FindGemIndexOfKind(kind);
    return index >= 0 ? m_aGems[size_t(index)].get() : nullptr;
}

int32_t CPlayerCreature::FindGemIndexOfKind(int32_t kind) const
{
    for (size_t i = 0; i < m_aGems.size(); ++i)
        if (m_aGems[i]->m_nKind == kind)
            return int32_t(i);
    return -1;
}

bool CPlayerCreature::IsGemAllowed(int32_t kind) const
{
    const CGem* pGem = GetGemOfKind(kind);
    const int32_t alignment = GetAlignment();
    return pGem != nullptr && alignment >= pGem->m_nMinAlignment && alignment <= pGem->m_nMaxAlignment;
}

int32_t CPlayerCreature::GetGemRequirement(int32_t kind) const
{
    const CGem* pGem = GetGemOfKind(kind);
    return pGem != nullptr ? pGem->m_nLevel : 0;
}

bool CPlayerCreature::IsGemInventorySorted() const
{
    for (size_t i = 1; i < m_aGems.size(); ++i)
        if (CGemSortKey(*m_aGems[i]) < CGemSortKey(*m_aGems[i - 1]))
            return false;
    return true;
}

void CPlayerCreature::SortGemInventory()
{
    // The first smallest gem goes next, so gems that compare equal keep their order.
    std::vector<std::pair<CGemSortKey, std::unique_ptr<CGem>>> pool;
    pool.reserve(m_aGems.size());
    for (std::unique_ptr<CGem>& pGem : m_aGems)
    {
        CGemSortKey key(*pGem);
        pool.emplace_back(std::move(key), std::move(pGem));
    }
    m_aGems.clear();
    while (!pool.empty())
    {
        size_t smallest = 0;
        for (size_t i = 1; i < pool.size(); ++i)
            if (pool[i].first < pool[smallest].first)
                smallest = i;
        m_aGems.push_back(std::move(pool[smallest].second));
        pool.erase(pool.begin() + std::ptrdiff_t(smallest));
    }
}

int32_t CPlayerCreature::UnequipGem(int32_t socket)
{
    std::unique_ptr<CGem> pGem(m_GemHolder.TakeGem(socket));
    if (pGem == nullptr)
        return 1;
    const bool acting = GemActs(*pGem, m_bInCombat);
    if (acting)
        pGem->RemoveEffects(this);
    // A gem whose effect has run out is spent; any other goes back to the carried list.
    if (!pGem->HasEffectBelowValue())
        m_aGems.push_back(std::move(pGem));
    return 1;
}

int32_t CPlayerCreature::EquipGem(int32_t index, int32_t socket)
{
    // A socket the amulet does not have would swallow the gem.
    if (socket < 0 || socket >= CGemHolder::kSocketCount)
        return 0;
    std::unique_ptr<CGem> pGem = RemoveGemAt(index);
    if (pGem == nullptr)
        return 0;
    UnequipGem(socket);
    if (GemActs(*pGem, m_bInCombat))
        pGem->ApplyEffects(this);
    m_GemHolder.PlaceGem(pGem.release(), socket);
    return 1;
}
