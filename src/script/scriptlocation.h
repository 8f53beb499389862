// CScriptLocation: a place in the world as scripts hold it (engine structure kind 2).
#pragma once

#include <cstdint>

class CResGFF;
struct CResStruct;

// CScriptLocation is responsible for a position, an orientation and the id of the area they lie in,
// and for their saved form. A new location lies at the origin of no area.
struct CScriptLocation
{
    float m_fPositionX = 0.0f;
    float m_fPositionY = 0.0f;
    float m_fPositionZ = 0.0f;
    float m_fOrientationX = 0.0f;
    float m_fOrientationY = 0.0f;
    float m_fOrientationZ = 0.0f;
    uint32_t m_nArea = 0xFFFFFFFFu;

    // Exact equality of the six components and the area.
    bool operator==(const CScriptLocation&) const = default;

    // Takes the source's values; a null source is ignored.
    void Copy(const CScriptLocation* pSource);
    // Writes "Area" when not 0 and each component when not 0.0; 1, or 0 at the first failed write.
    int SaveLocation(CResGFF* pGFF, CResStruct* pStruct) const;
    // Reads all seven fields, each with default 0; always 1.
    int LoadLocation(CResGFF* pGFF, CResStruct* pStruct);
};
