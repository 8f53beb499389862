/*
 * Copies a script location and moves it between memory and a struct of a saved file. Writer and
 * reader rely on the same defaults: a field equal to 0 is left out on saving and comes back as 0
 * on loading, so the two sides must change together.
 */
#include "script/scriptlocation.h"

#include "base/resgff.h"

void CScriptLocation::Copy(const CScriptLocation* pSource)
{
    if (pSource != nullptr)
        *this = *pSource;
}

int CScriptLocation::SaveLocation(CResGFF* pGFF, CResStruct* pStruct) const
{
    if (pGFF->WriteDwordUnlessDefault(pStruct, m_nArea, "Area", 0) == 0)
        return 0;
    const struct
    {
        float value;
        const char* label;
    } components[] = {
        {m_fPositionX, "PositionX"},       {m_fPositionY, "PositionY"},
        {m_fPositionZ, "PositionZ"},       {m_fOrientationX, "OrientationX"},
        {m_fOrientationY, "OrientationY"}, {m_fOrientationZ, "OrientationZ"},
    };
    for (const auto& component : components)
    {
        if (pGFF->WriteFloatUnlessDefault(pStruct, component.value, component.label, 0.0f) == 0)
            return 0;
    }
    return 1;
}

// Without an "Area" field the area becomes 0, not the 0xFFFFFFFF of a new location. SaveLocation
// does write 0xFFFFFFFF, since it differs from 0.
int CScriptLocation::LoadLocation(CResGFF* pGFF, CResStruct* pStruct)
{
    m_nArea = pGFF->ReadFieldDword(pStruct, "Area", nullptr, 0);
    m_fPositionX = pGFF->ReadFieldFloat(pStruct, "PositionX", nullptr, 0.0f);
    m_fPositionY = pGFF->ReadFieldFloat(pStruct, "PositionY", nullptr, 0.0f);
    m_fPositionZ = pGFF->ReadFieldFloat(pStruct, "PositionZ", nullptr, 0.0f);
    m_fOrientationX = pGFF->ReadFieldFloat(pStruct, "OrientationX", nullptr, 0.0f);
    m_fOrientationY = pGFF->ReadFieldFloat(pStruct, "OrientationY", nullptr, 0.0f);
    m_fOrientationZ = pGFF->ReadFieldFloat(pStruct, "OrientationZ", nullptr, 0.0f);
    return 1;
}
