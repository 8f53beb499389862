/*
 * Turns the loaded GFF data of an area into plain members that are then read through getters.
 * CBlueprint::OnResourceServiced calls ReadBlueprint once the data is in memory; it takes the
 * layout and scripts first, then fills the sound environments and their zones through two helpers,
 * and ends with the map and loot fields. A missing layout or script struct stops the read before
 * the lists are touched, while later fields fall back to defaults. Zones refer to environments by
 * position, so both lists keep the order of the file.
 */
#include "objects/areablueprint.h"

#include <iterator>
#include <utility>

namespace
{

// ReadScripts turns each slot into a field label through GetScriptEventLabel, so slot 23, for
// example, is read from "OnCreate". Scripts under other labels are not read for an area.
const int32_t kAreaScriptSlots[] = {SCRIPT_EVENT_ON_CREATE, SCRIPT_EVENT_ON_USER_DEFINED,
                                    SCRIPT_EVENT_ON_HEARTBEAT};

} // namespace

CAreaBlueprint::CAreaBlueprint(uint16_t resType) : CBlueprint(resType, kFileType)
{
}

int CAreaBlueprint::ReadBlueprint()
{
    CResStruct top;
    if (!GetReadableTop(top))
        return 0;
    int32_t found = 0;
    m_Layout = ReadFieldResRef(&top, "Layout", &found, CResRef());
    // The test is on the field being present, not on the name it holds. Later reads reuse found
    // without checking it, because their defaults are acceptable.
    if (!found)
        return 0;
    CResStruct scripts;
    if (!GetStructField(&scripts, &top, "Scripts"))
        return 0;
    m_Scripts.ReadScripts(*this, scripts, kAreaScriptSlots, int32_t(std::size(kAreaScriptSlots)));
    ReadSoundEnvironments(top);
    ReadEnvironmentTriggers(top);
    m_nMapWidth = ReadFieldInt(&top, "AreaMapWidth", &found, kDefaultMapWidth);
    m_nMapHeight = ReadFieldInt(&top, "AreaMapHeight", &found, kDefaultMapHeight);
    m_MapImage = ReadFieldResRef(&top, "AreaMap", &found, CResRef());
    m_LootTable = ReadFieldResRef(&top, "LootTable", &found, CResRef());
    return 1;
}

void CAreaBlueprint::ReadSoundEnvironments(const CResStruct& top)
{
    // Clearing first makes a repeated read replace the entries instead of appending to them.
    m_aSoundEnvironments.clear();
    const CResListElements list(*this, &top, "SoundEnvironment");
    if (!list.Found())
        return;
    // Counts are checked against the file, so they bound what is allocated.
    m_aSoundEnvironments.reserve(size_t(list.Count()));
    for (CResListElement element : list)
    {
        // Stopping, rather than skipping the element, keeps list positions and vector indices
        // equal. The inheritance below relies on it: at any position above 0, entry 0 has already
        // been stored.
        if (!element.IsValid())
            break;
        int32_t found = 0;
        CSoundEnvironment environment;
        environment.m_sRoomName = ReadFieldString(&element, "RoomName", &found, CQorString());
        environment.m_nMusicState = ReadFieldInt(&element, "MusicState", &found, 0);
        environment.m_nCombatMusicState = ReadFieldInt(&element, "CombatMusicState", &found, 0);
        environment.m_nReverb = ReadFieldInt(&element, "Reverb", &found, 0);
        environment.m_fAttenuation = ReadFieldFloat(&element, "Attenuation", &found, 0.0f);
        // The zones inherit the area's own music unless they name their own.
        if (element.m_nPosition > 0)
        {
            // Zero stands for "not named". If entry 0 has music 7 and combat music 9, a later
            // entry with 0 and 4 ends up with 7 and 4.
            if (environment.m_nMusicState == 0)
                environment.m_nMusicState = m_aSoundEnvironments[0].m_nMusicState;
            if (environment.m_nCombatMusicState == 0)
                environment.m_nCombatMusicState = m_aSoundEnvironments[0].m_nCombatMusicState;
        }
        // GFF labels hold at most 16 characters, so the shortened spelling is the real label and
        // must stay as it is.
        const CResListElements sounds(*this, &element, "AmbientSoundsLis");
        if (sounds.Found())
        {
            environment.m_aAmbientSounds.reserve(size_t(sounds.Count()));
            for (CResListElement soundStruct : sounds)
            {
                if (!soundStruct.IsValid())
                    break;
                CAmbientSound sound;
                sound.m_sSoundCue = ReadFieldString(&soundStruct, "SoundCue", &found, CQorString());
                // Both flags default to 1, so a sound without these fields is active and
                // attenuated.
                sound.m_bActive = ReadFieldByte(&soundStruct, "Active", &found, 1);
                sound.m_bAttenuate = ReadFieldByte(&soundStruct, "Attenuate", &found, 1);
                environment.m_aAmbientSounds.push_back(sound);
            }
        }
        // Moving avoids copying the ambient sound list; environment is not used afterwards.
        m_aSoundEnvironments.push_back(std::move(environment));
    }
}

void CAreaBlueprint::ReadEnvironmentTriggers(const CResStruct& top)
{
    m_aEnvironmentTriggers.clear();
    const CResListElements list(*this, &top, "EnvironmentList");
    if (!list.Found())
        return;
    m_aEnvironmentTriggers.reserve(size_t(list.Count()));
    for (CResListElement element : list)
    {
        if (!element.IsValid())
            break;
        // The index is not compared with the number of environments here. GetSoundEnvironment does
        // the range check and returns null for a value that matches no entry.
        CEnvironmentTrigger trigger;
        int32_t found = 0;
        // A dword; an index stored as an int is accepted too rather than silently read as 0.
        if (GetFieldType(&element, "Index", -1) == int32_t(GFF_TYPE_INT))
            trigger.m_nIndex = ReadFieldInt(&element, "Index", &found, 0);
        else
            trigger.m_nIndex = int32_t(ReadFieldDword(&element, "Index", &found, 0));
        // A zone without an outline stays in the list (keeping the order of the file) and contains nothing.
        trigger.m_Polygon.Load(*this, element);
        m_aEnvironmentTriggers.push_back(std::move(trigger));
    }
}

const CSoundEnvironment* CAreaBlueprint::GetSoundEnvironment(int32_t index) const
{
    if (index < 0 || index >= GetNumberEnvironments())
        return nullptr;
    // The pointer leads into the vector, so it is valid only until the blueprint is read again or
    // destroyed.
    return &m_aSoundEnvironments[size_t(index)];
}

const CEnvironmentTrigger* CAreaBlueprint::GetSoundEnvironmentTrigger(int32_t index) const
{
    if (index < 0 || index >= GetNumberEnvironmentTriggers())
        return nullptr;
    return &m_aEnvironmentTriggers[size_t(index)];
}
