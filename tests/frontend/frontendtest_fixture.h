// Shared fixture of the front-end screen tests: the GUI test fixture with every panel maker registered, a
// panel manager, a front-end host that records what the screens ask of the application, and tables and
// layouts written into the override folder.
#pragma once

#include "app/gamepanels.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "frontend/frontendhost.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "platform/win32/files.h"
#include "support/twodabuilder.h"

#include "gui/guitest_fixture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace frontendtest
{

// 100 ns units since 1601 of a Unix time, as a save slot's time stamp.
inline uint64_t FileTime(int64_t unixSeconds)
{
    // The Unix epoch lies 11644473600 seconds after the start of 1601, which is 116444736000000000
    // of these units. Time 0 gives that number and time 1 gives 116444736010000000. The cast comes
    // before the product, so the sum is unsigned and a time before 1970 wraps twice and still
    // comes out right.
    return uint64_t(unixSeconds) * 10000000ull + 116444736000000000ull;
}

// Stands in for the application: queries are answered from public fields that a test sets
// beforehand, and requests are stored instead of carried out. The recording lists grow in call
// order and are not cleared here, so a test that looks at one action must clear them or count from
// what is already there.
class RecordingHost : public CFrontEndHost
{
public:
    bool HasCampaign() override { return m_bCampaign; }
    int32_t GetHintNum() override { return m_nHintNum; }
    void SetHintNum(int32_t value) override { m_nHintNum = value; }
    int32_t GetHintOverride() override { return m_nHintOverride; }
    void SetHintOverride(int32_t strRef) override { m_nHintOverride = strRef; }
    int32_t GetChapter() override { return m_nChapter; }
    void SetAreaHintsUsed(const char* area, int32_t used) override { m_nAreaHintsUsed = used; }
    int32_t GetTechHintCounter() override { return m_nTechCounter; }
    void SetTechHintCounter(int32_t value) override { m_nTechCounter = value; }
    void SaveOptions() override { ++m_nOptionSaves; }
    void SetLoadingMovieFlag(int32_t on) override { m_bLoadingMovie = on; }
    void RenderLoadingFrame(int32_t force, int32_t world) override { ++m_nLoadingFrames; }
    bool RunAreaScript(const char* name) override
    {
        m_scripts.push_back(name);
        return true;
    }
    int32_t GetPendingRequestKind() override { return m_nPendingKind; }
    // The music calls share one list of words, so a test can check their order against each other:
    // StartMusic(true) and then RequestMusic(5) leave "start minigame", "request 5".
    void StartMusic(bool miniGame) override { m_music.push_back(miniGame ? "start minigame" : "start"); }
    void RequestMusic(int32_t track) override { m_music.push_back("request " + std::to_string(track)); }
    void RequestMusicUnlocked(int32_t track, int32_t mode) override
    {
        m_music.push_back("request " + std::to_string(track) + " mode " + std::to_string(mode) + " unlocked");
    }
    void UpdateMusic() override { m_music.push_back("update"); }
    // Requests are kept as one number per kind: 7 to quit, 3 for a new game, 4 to load, 5 to
    // launch a minigame. Their choices go to separate fields, where a later request overwrites an
    // earlier one.
    void PostQuitRequest() override { m_requests.push_back(7); }
    void PostNewGameRequest(const CNewGameChoice& choice) override
    {
        m_requests.push_back(3);
        m_newGame = choice;
    }
    void PostLoadRequest(const CLoadChoice& choice) override
    {
        m_requests.push_back(4);
        m_sLoadSlot = choice.m_sSlot;
        m_load = choice;
    }
    void ListSaveFolders(std::vector<CSaveFolder>& out) override { out = m_folders; }
    bool DeleteSaveSlot(const CQorString& slot) override
    {
        // Erasing shifts the later folders down, so the loop returns at once instead of going on
        // with a stale index. Of two folders with one name the first goes. m_masters is left
        // alone, so a deleted slot still unpacks if it has an entry there.
        for (size_t i = 0; i < m_folders.size(); ++i)
            if (m_folders[i].m_sName == slot)
            {
                m_folders.erase(m_folders.begin() + long(i));
                return true;
            }
        return false;
    }
    int32_t CheckSaveSlot(const CQorString& slot) override { return m_nSlotCheck; }
    bool UnpackSaveSlot(const CQorString& slot) override { return m_masters.count(slot.CStr()) != 0; }
    bool ReadMasterSaveValues(const CQorString& slot, CMasterSaveValues& out) override
    {
        const auto found = m_masters.find(slot.CStr());
        if (found == m_masters.end())
            return false;
        out = found->second;
        return true;
    }
    bool IsPlayerAlive() override { return m_bPlayerAlive; }
    int32_t SaveGameToSlot(const CQorString& name) override
    {
        // The name is recorded before the result is known, so failed saves are listed too. The
        // hook runs next: it sees the name in m_saved but no new folder yet, and it may still
        // change m_nSaveResult.
        m_saved.push_back(name.CStr());
        if (m_onSave)
            m_onSave();
        // Result 1 counts as a save that worked and adds a folder with time stamp 0. Nothing looks
        // for an existing folder, so saving twice under one name lists it twice.
        if (m_nSaveResult == 1)
            m_folders.push_back(CSaveFolder{name, 0});
        return m_nSaveResult;
    }
    CQorString GetSlotDetailText() override { return CQorString("0h 5m, level 1"); }
    uint64_t GetFreeDiskBytes() override { return m_nFreeBytes; }
    bool IsPlayerInCombat() override { return m_bInCombat; }
    bool ReadPlayerRecord(CPlayerRecordValues& out) override
    {
        // The values are copied even when the answer is false, so a caller has to go by the result
        // and not by what is in `out`.
        out = m_record;
        return m_bHasRecord;
    }
    bool GetExperienceForLevel(int32_t level, uint32_t& out) override
    {
        // A level without an entry gives false and leaves `out` as it was. The map starts empty,
        // which acts as a game without an experience table.
        const auto found = m_levelExperience.find(level);
        if (found == m_levelExperience.end())
            return false;
        out = found->second;
        return true;
    }
    CInputBindings* GetLiveBindings() override { return m_pLiveBindings; }
    bool GetPlayerAlignment(int32_t& out) override
    {
        out = m_record.nAlignment;
        return m_bHasRecord;
    }
    void SleepMs(uint32_t ms) override { m_nSleptMs += ms; }
    // The range is tested first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined. With m_nUnlocked at 5 (binary 101), groups 0 and 2 are unlocked and group
    // 1 is not.
    bool IsMiniGameUnlocked(int32_t group) override { return group >= 0 && group < 32 && (m_nUnlocked >> group) & 1u; }
    int32_t GetMiniGameHighScore(int32_t mission) override { return mission == 2 ? 4500 : -1; }
    void RequestMiniGameLaunch(int32_t mission, const int32_t carried[3]) override
    {
        m_requests.push_back(5);
        m_nLaunchedMission = mission;
        // The array parameter is really a pointer, so its length is not checked: the caller must
        // pass at least three values.
        m_launchedCarried.assign(carried, carried + 3);
    }
    int32_t GetMiniGameUnlockedSlot(int32_t index) override
    {
        return index >= 0 && size_t(index) < m_unlockedSlots.size() ? m_unlockedSlots[size_t(index)] : -1;
    }

    std::vector<int32_t> m_launchedCarried;
    std::vector<int32_t> m_unlockedSlots;
    bool m_bCampaign = true;
    int32_t m_nHintNum = 0;
    int32_t m_nHintOverride = -1;
    int32_t m_nChapter = 1;
    int32_t m_nAreaHintsUsed = -1;
    int32_t m_nTechCounter = 0;
    int m_nOptionSaves = 0;
    int32_t m_bLoadingMovie = 0;
    int m_nLoadingFrames = 0;
    int32_t m_nPendingKind = 0;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_music;
    std::vector<int32_t> m_requests;
    CNewGameChoice m_newGame;
    CQorString m_sLoadSlot;
    CLoadChoice m_load;
    std::vector<CSaveFolder> m_folders;
    int32_t m_nSlotCheck = 0;
    // The slots that unpack, with their player values.
    std::map<std::string, CMasterSaveValues> m_masters;
    bool m_bPlayerAlive = false;
    uint32_t m_nUnlocked = 0xFFFFFFFFu;
    std::vector<std::string> m_saved;
    std::function<void()> m_onSave;
    int32_t m_nSaveResult = 1;
    uint64_t m_nFreeBytes = 1ull << 30;
    bool m_bInCombat = false;
    uint32_t m_nSleptMs = 0;
    int32_t m_nLaunchedMission = -1;
    CPlayerRecordValues m_record;
    bool m_bHasRecord = false;
    std::map<int32_t, uint32_t> m_levelExperience;
    CInputBindings* m_pLiveBindings = nullptr;
};

class FrontEndTest : public guitest::GuiTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first and its tear-down last, so all that is built here lives
        // within it. The host is set before the manager is made, so no panel can open without one.
        GuiTest::SetUp();
        PutIni("[Render]\nNoLogos=1\n");
        RegisterGamePanels();
        SetFrontEndHost(&m_host);
        m_gui = std::make_unique<CGuiPanelManager>();
    }
    void TearDown() override
    {
        // The manager goes before the host pointer is cleared, so whatever its destruction calls
        // still finds a host. The pointer must be cleared too, because m_host dies with the
        // fixture.
        m_gui.reset();
        SetFrontEndHost(nullptr);
        SetModuleFileNameOverride("");
        GuiTest::TearDown();
    }

    // The settings file beside the program, read from now on.
    void PutIni(const std::string& text)
    {
        vesktest::WriteFile(m_dir.Join("VeskRealm.ini"), text);
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
    }

    // Writes "<name>.2da" (text form) into the override folder.
    void PutTable(const std::string& name, const vesktest::TwoDATable& table)
    {
        vesktest::WriteFile(m_dir.Join("override/" + name + ".2da"), vesktest::Build2DAText(table));
        // The folder is taken out and added again so that the resource manager lists it anew and
        // finds the table just written.
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
    }

    // Runs the manager's frames: input-free updates and draws of `seconds` in steps of `step`, the clock
    // moving with them.
    void RunFrames(float seconds, float step = 0.1f)
    {
        // The small margin keeps rounding in the summed steps from adding a frame: 0.3 seconds in
        // steps of 0.1 give three frames. The step must be above zero or the loop does not end.
        for (float t = 0.0f; t < seconds - 1e-4f; t += step)
        {
            // The half rounds to the nearest millisecond, so 0.1 gives 100. The clock moves before
            // the draw, which therefore sees the new time.
            AdvanceMs(uint32_t(step * 1000.0f + 0.5f));
            m_gui->Draw(step);
        }
    }

    CGuiPanelManager& Gui() { return *m_gui; }

    RecordingHost m_host;
    std::unique_ptr<CGuiPanelManager> m_gui;
};

// Every string is its number, as words: long enough to scroll in a small list.
class WordyTlkTable : public CQorTlkTable
{
public:
    bool Fetch(int32_t strRef, CQorTlkResult& result, int, int) override
    {
        // The result is reset first because the loop appends to its text. Number 12 becomes "12 "
        // forty times, 120 characters in all.
        result = CQorTlkResult();
        for (int i = 0; i < 40; ++i)
            result.m_sText += (std::to_string(strRef) + " ").c_str();
        return true;
    }
};

} // namespace frontendtest
