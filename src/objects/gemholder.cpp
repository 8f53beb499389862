/*
 * Holds the player's gems in fixed arrays of loose slots and sockets and owns the gems stored
 * there. The type sets how many sockets AddGem may fill, while counting, saving and combat
 * switching go through all the sockets whatever the type. AddGem applies a gem's effects as it
 * sets it, whereas PlaceGem, which Load uses, just stores the gem. ApplyGemEffects later switches
 * the combat-only gems on and off.
 */
#include "objects/gemholder.h"

#include "base/resgff.h"
#include "creatures/playercreature.h"
#include "objects/gem.h"

namespace
{
constexpr int32_t kHolderStructType = 0;
} // namespace

CGemHolder::CGemHolder(CPlayerCreature* pOwner) : m_pOwner(pOwner)
{
}

CGemHolder::~CGemHolder()
{
    Clear();
}

void CGemHolder::Clear()
{
    for (CGem*& pGem : m_apLoose)
    {
        delete pGem;
        // Nulling each pointer lets the holder be used again and makes a second Clear harmless,
        // such as the one in the destructor.
        pGem = nullptr;
    }
    for (CGem*& pGem : m_apSockets)
    {
        delete pGem;
        pGem = nullptr;
    }
    m_nActive = 0;
    m_nType = 0;
    m_nChanged = 0;
}

void CGemHolder::PlaceGem(CGem* pGem, int32_t index)
{
    // The gem was handed over with the call, so it is deleted here when there is no socket to take
    // it; otherwise it would leak.
    if (index < 0 || index >= kSocketCount)
    {
        delete pGem;
        return;
    }
    // Placing a gem into the socket it already occupies must not delete it, or the socket would
    // keep a dangling pointer.
    if (m_apSockets[index] != pGem)
        delete m_apSockets[index];
    m_apSockets[index] = pGem;
}

bool CGemHolder::AddGem(CGem* pGem)
{
    if (pGem == nullptr)
        return false;
    // The loose slots decide whether a gem is accepted at all; the gem itself goes into a socket.
    bool looseFull = true;
    for (const CGem* pLoose : m_apLoose)
    {
        if (pLoose == nullptr)
            looseFull = false;
    }
    if (looseFull)
        return false;
    // The first free socket, never one that holds a gem: that gem and its applied effects would be lost.
    const int32_t usable = GetSocketCount();
    // With type 2 there are five usable sockets; if 0 and 1 are taken, the gem goes into 2.
    for (int32_t i = 0; i < usable; i++)
    {
        if (m_apSockets[i] != nullptr)
            continue;
        m_apSockets[i] = pGem;
        pGem->ApplyEffects(m_pOwner);
        return true;
    }
    return false;
}

int32_t CGemHolder::CountGem(int32_t kind) const
{
    int32_t count = 0;
    for (const CGem* pGem : m_apLoose)
    {
        if (pGem != nullptr && pGem->m_nKind == kind)
            count++;
    }
    for (const CGem* pGem : m_apSockets)
    {
        if (pGem != nullptr && pGem->m_nKind == kind)
            count++;
    }
    return count;
}

int32_t CGemHolder::GetSocketCount() const
{
    switch (m_nType)
    {
    case 1:
        return 3;
    case 2:
        return 5;
    case 3:
    case 4:
    case 5:
        return 7;
    default:
        return 0;
    }
}

int32_t CGemHolder::GetFreeSocketCount() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < GetSocketCount(); i++)
    {
        if (m_apSockets[i] == nullptr)
            count++;
    }
    return count;
}

void CGemHolder::SetType(uint8_t type)
{
    // Gems already set stay where they are. Going from type 3 to type 1 leaves those in sockets 3
    // to 6 stored, counted and saved, though AddGem no longer fills these sockets.
    m_nType = type;
    m_nActive = type != 0 ? 1 : 0;
}

CGem* CGemHolder::GetSocket(int32_t index) const
{
    return index >= 0 && index < kSocketCount ? m_apSockets[index] : nullptr;
}

CGem* CGemHolder::TakeGem(int32_t index)
{
    if (index < 0 || index >= kSocketCount)
        return nullptr;
    // Ownership passes to the caller. The effects the gem has on the owner are not touched here.
    CGem* pGem = m_apSockets[index];
    m_apSockets[index] = nullptr;
    return pGem;
}

void CGemHolder::ApplyGemEffects(int32_t apply)
{
    if (m_pOwner == nullptr || m_pOwner->m_bPolymorphed != 0)
        return;
    for (CGem* pGem : m_apSockets)
    {
        // Gems that are not combat-only are passed over, so entering or leaving combat does not
        // apply their effects twice or take them off.
        if (pGem == nullptr || !pGem->IsCombatOnly())
            continue;
        if (apply != 0)
            pGem->ApplyEffects(m_pOwner);
        else
            pGem->RemoveEffects(m_pOwner);
    }
}

int CGemHolder::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (m_nActive != 0 && pGFF->WriteFieldInt(pStruct, m_nActive, "Active") == 0)
        return 0;
    if (m_nType != 0 && pGFF->WriteFieldByte(pStruct, m_nType, "Type") == 0)
        return 0;
    if (m_nChanged != 0 && pGFF->WriteFieldInt(pStruct, m_nChanged, "Changed") == 0)
        return 0;
    CResList list;
    if (pGFF->AddListField(&list, pStruct, "OpenGemsList") == 0)
        return 0;
    for (CGem* pGem : m_apSockets)
    {
        CResStruct element;
        // An empty socket gets an element too, because Load takes the socket number from the
        // element's position. A lone gem in socket 4 is saved after four empty elements.
        if (pGFF->AddListElement(&element, &list, kHolderStructType) == 0)
            return 0;
        if (pGem != nullptr && pGem->SaveEffects(pGFF, &element) == 0)
            return 0;
    }
    return 1;
}

int CGemHolder::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    // Nothing is cleared first: a gem already in a socket stays there unless the list brings
    // another for the same place.
    m_nActive = pGFF->ReadFieldInt(pStruct, "Active", nullptr, 0);
    m_nType = pGFF->ReadFieldByte(pStruct, "Type", nullptr, 0);
    m_nChanged = pGFF->ReadFieldInt(pStruct, "Changed", nullptr, 0);
    const CResListElements list(*pGFF, pStruct, "OpenGemsList");
    if (!list.Found())
        return 0;
    for (CResListElement element : list)
    {
        // A list longer than the sockets (a damaged or foreign save) fills only the sockets there are.
        const int32_t i = element.m_nPosition;
        if (i >= kSocketCount)
            break;
        // An element without fields stands for an empty socket.
        if (!element.IsValid() || pGFF->GetFieldCount(&element) <= 0)
            continue;
        CGem* pGem = new CGem;
        if (pGem->LoadEffects(pGFF, &element) == 0)
        {
            // The unreadable gem was not placed yet, so it is deleted here; its socket is left as
            // it was and the load goes on.
            delete pGem;
            continue;
        }
        PlaceGem(pGem, i);
    }
    return 1;
}
