// CAreaBlueprint: the "ARE " template of an area: its layout, scripts, sound environments with their
// ambient sounds, the environment zones that select them, and the area-map image.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "objects/blueprint.h"
#include "world/polygon.h"

#include <cstdint>
#include <vector>

// One ambient sound of a sound environment.
struct CAmbientSound
{
    CQorString m_sSoundCue;
    int32_t m_bActive = 1;
    int32_t m_bAttenuate = 1;
};

// One sound environment of an area: music, reverb and ambient sounds while the listener is in it.
struct CSoundEnvironment
{
    // The environment's name; documentation only, nothing looks it up.
    CQorString m_sRoomName;
    int32_t m_nMusicState = 0;
    int32_t m_nCombatMusicState = 0;
    int32_t m_nReverb = 0;
    // Volume of the attenuated ambient sounds.
    float m_fAttenuation = 0.0f;
    std::vector<CAmbientSound> m_aAmbientSounds;
};

// A zone of the area that selects a sound environment while the listener stands inside it.
struct CEnvironmentTrigger
{
    CPolygon m_Polygon;
    // The sound environment it selects.
    int32_t m_nIndex = 0;
};

class CAreaBlueprint : public CBlueprint
{
public:
    static constexpr uint16_t kResType = RESTYPE_ARE;
    static constexpr const char* kFileType = "ARE ";
    static constexpr int32_t kDefaultMapWidth = 512;
    static constexpr int32_t kDefaultMapHeight = 256;

    explicit CAreaBlueprint(uint16_t resType = kResType);

    int ReadBlueprint() override;

    const CResRef& GetLayout() const { return m_Layout; }
    const CResRef* GetScript(int32_t slot) const { return m_Scripts.GetScript(slot); }
    // The on-create script (slot 23); null when there is none.
    const CResRef* GetOnCreateScript() const { return m_Scripts.GetScript(SCRIPT_EVENT_ON_CREATE); }
    int32_t GetNumberEnvironments() const { return int32_t(m_aSoundEnvironments.size()); }
    // Null when the index is out of range.
    const CSoundEnvironment* GetSoundEnvironment(int32_t index) const;
    int32_t GetNumberEnvironmentTriggers() const { return int32_t(m_aEnvironmentTriggers.size()); }
    // Null when the index is out of range.
    const CEnvironmentTrigger* GetSoundEnvironmentTrigger(int32_t index) const;
    const CResRef& GetMapImage() const { return m_MapImage; }
    int32_t GetMapImageWidth() const { return m_nMapWidth; }
    int32_t GetMapImageHeight() const { return m_nMapHeight; }
    // The 2DA the area's loot rows come from ("LootTable"); empty when the area has none.
    const CResRef& GetLootTable() const { return m_LootTable; }

private:
    void ReadSoundEnvironments(const CResStruct& top);
    void ReadEnvironmentTriggers(const CResStruct& top);

    CResRef m_Layout;
    CScriptTable m_Scripts;
    std::vector<CSoundEnvironment> m_aSoundEnvironments;
    std::vector<CEnvironmentTrigger> m_aEnvironmentTriggers;
    int32_t m_nMapWidth = kDefaultMapWidth;
    int32_t m_nMapHeight = kDefaultMapHeight;
    CResRef m_MapImage;
    CResRef m_LootTable;
};
