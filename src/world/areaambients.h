// CAreaAmbients: the ambient sounds of an area's sound environments.
//
// CAreaAmbients is responsible for playing environment 0's ambient sounds (the area's own) for as long as
// the area is active, and, on top of them, the sounds of the environment the listener stands in. A switch
// keeps playing the sounds the old and the new environment share (same cue of the same bank), so they do
// not restart, releases the others and starts the new environment's remaining sounds in free cues.
// The area makes it as it becomes active and deletes it when it leaves play.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CArea;
class CSoundCue;
struct CCueEntry;

class CAreaAmbients
{
public:
    // How long the area's attenuating sounds take to reach their level when the environment changes.
    static constexpr int kAttenuationFadeMs = 1500;

    // Starts environment 0's active sounds; sizes the environment cues for the largest other environment.
    explicit CAreaAmbients(CArea* area);
    // Releases every cue.
    ~CAreaAmbients();
    CAreaAmbients(const CAreaAmbients&) = delete;
    CAreaAmbients& operator=(const CAreaAmbients&) = delete;

    // The listener entered environment `index` (0: the area's own, whose sounds play anyway). An index
    // other than 0 without an environment changes nothing.
    void SwitchEnvironment(int32_t index);

    uint32_t GetBaseCount() const { return uint32_t(m_aBaseCues.size()); }
    uint32_t GetSlotCount() const { return uint32_t(m_aEnvironmentCues.size()); }
    CSoundCue& GetBaseCue(uint32_t index) { return *m_aBaseCues[index]; }
    CSoundCue& GetEnvironmentCue(uint32_t index) { return *m_aEnvironmentCues[index]; }

private:
    CArea* m_pArea;
    std::vector<std::unique_ptr<CSoundCue>> m_aBaseCues;
    std::vector<std::unique_ptr<CSoundCue>> m_aEnvironmentCues;
    // Scratch of a switch, one per slot: the cue each new sound wants, and whether a playing cue has it.
    std::vector<const CCueEntry*> m_aWanted;
    std::vector<int32_t> m_aKept;
};
