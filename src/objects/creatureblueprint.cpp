/*
 * Fills a creature's template record from its GFF and hands out entries of a fixed side table.
 * ReadBlueprint goes through looks, statistics and scripts in that order and stops at the first
 * struct missing, so the later fields keep their constructor values.
 */
#include "objects/creatureblueprint.h"

#include <iterator>

namespace
{

// ReadScripts finds the label from the slot number, so a further event that has a label only needs
// adding here.
const int32_t kCreatureScriptSlots[] = {
    SCRIPT_EVENT_ON_HEARTBEAT, SCRIPT_EVENT_ON_PERCEPTION,   SCRIPT_EVENT_ON_PERCEPTION_VANISHED,
    SCRIPT_EVENT_ON_DAMAGED,   SCRIPT_EVENT_ON_CONVERSATION, SCRIPT_EVENT_ON_SPAWN,
    SCRIPT_EVENT_ON_DEATH,     SCRIPT_EVENT_ON_BLOCKED,      SCRIPT_EVENT_ON_USER_DEFINED,
    SCRIPT_EVENT_ON_CLICKED,   SCRIPT_EVENT_ON_DEAD,
};

} // namespace

CCreatureBlueprint::CCreatureBlueprint(uint16_t resType) : CBlueprint(resType, kFileType)
{
}

int CCreatureBlueprint::ReadBlueprint()
{
    CResStruct top;
    if (!GetReadableTop(top))
        return 0;
    int32_t found = 0;
    m_sSoundSet = ReadFieldString(&top, "SoundSet", &found, CQorString());

    CResStruct looks;
    if (!GetStructField(&looks, &top, "Looks"))
        return 0;
    m_nGender = ReadFieldByte(&looks, "Gender", &found, 0);
    m_nAppearance = ReadFieldInt(&looks, "Appearance", &found, 0);
    if (m_nAppearance < 0)
        m_nAppearance = 0;
    m_nHeadType = ReadFieldInt(&looks, "HeadType", &found, -1);
    // Stored in -1..1, used as a colour in 0..1.
    const Vector tint = ReadFieldVector(&looks, "DecalTint", &found, Vector());
    // A stored -1 gives 0, 0 gives 0.5 and 1 gives 1. Nothing is clamped, so 3 would give 2.
    m_vDecalTint = Vector{(tint.x + 1.0f) * 0.5f, (tint.y + 1.0f) * 0.5f, (tint.z + 1.0f) * 0.5f};

    CResStruct stats;
    if (!GetStructField(&stats, &top, "Stats"))
        return 0;
    m_sFullName = ReadFieldLocString(&stats, "FNameText", &found, CQorLocString());
    m_Conversation = ReadFieldResRef(&stats, "Conversation", &found, CResRef());
    // A base absent from "Stats" reads as 10, but when the whole struct is absent this line is not
    // reached and the base stays 0.
    m_nHealthBase = ReadFieldDword(&stats, "HealthBase", &found, kDefaultBase);
    m_nChiBase = ReadFieldDword(&stats, "ChiBase", &found, kDefaultBase);
    m_nFocusBase = ReadFieldDword(&stats, "FocusBase", &found, kDefaultBase);
    m_nDrunkBase = ReadFieldDword(&stats, "DrunkBase", &found, kDefaultBase);
    m_nExperienceValue = ReadFieldDword(&stats, "ExperienceValue", &found, 0);
    m_nRank = ReadFieldInt(&stats, "Rank", &found, 0);
    m_nAutoBalance = ReadFieldByte(&stats, "AutoBalance", &found, 0);

    CResStruct scripts;
    if (!GetStructField(&scripts, &top, "Scripts"))
        return 0;
    m_Scripts.ReadScripts(*this, scripts, kCreatureScriptSlots, int32_t(std::size(kCreatureScriptSlots)));
    return 1;
}

const CCreatureBlueprintEntry* CCreatureBlueprint::GetEntry(int32_t index) const
{
    if (index < 0 || index >= kEntryCount)
        return nullptr;
    // Points into the blueprint itself, so it must not be used after the blueprint is deleted.
    return &m_aEntries[index];
}
