#include "combat/styledescriptor.h"

#include "base/qordebug.h"
#include "objects/animbase.h"

namespace
{
constexpr uint8_t kWeaponModelSlot = 255;

// `count` bindings of the model; false when one does not load.
bool LoadWeapons(const CQorString& name, int32_t count, std::vector<std::shared_ptr<CAnimBase>>& out)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto pBase = std::make_shared<CAnimBase>();
        if (name.IsEmpty() || pBase->LoadModel(CResRef(name.CStr()), kWeaponModelSlot) == 0)
            return false;
        out.push_back(std::move(pBase));
    }
    return true;
}
} // namespace

int32_t CStyleDescriptor::LoadWeapon()
{
    ReleaseWeapon();
    if (LoadWeapons(m_sWeaponRef, m_nWeaponCount, m_apWeapons) &&
        LoadWeapons(m_sSecWeaponRef, m_nSecWeaponCount, m_apSecWeapons))
        return 1;
    QOR_WARNING("CStyleDescriptor::LoadWeapon(): Couldn't load model");
    ReleaseWeapon();
    m_sWeaponRef = CQorString();
    m_nWeaponCount = 0;
    m_sSecWeaponRef = CQorString();
    m_nSecWeaponCount = 0;
    return 0;
}

void CStyleDescriptor::ReleaseWeapon()
{
    m_apWeapons.clear();
    m_apSecWeapons.clear();
}
