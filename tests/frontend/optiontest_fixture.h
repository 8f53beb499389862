// Shared fixture of the option page tests: a front-end host that also records the sound layer's volumes and
// the minigame and return requests, and small layouts whose lists are tall enough for every row.
#pragma once

#include "frontend/paneloptions.h"
#include "gui/panelconfirmation.h"

#include "frontendtest_fixture.h"

#include <map>
#include <utility>
#include <vector>

namespace optiontest
{

// Adds to the recording host what the option pages ask for. The minigame and save answers start as
// false, and the two option values start at -1, so a test can tell that they were never set.
class OptionsHost : public frontendtest::RecordingHost
{
public:
    bool HasMiniGameMission() override { return m_bMission; }
    bool IsMiniGameEndFlagSet() override { return m_bMissionEnd; }
    void MarkMiniGameQuitting() override { m_bQuitMarked = true; }
    void PostReturnRequest(int32_t row, int32_t hint, bool toList) override
    {
        // A return request goes into the base host's list as kind 1, so its order against the
        // others can be checked. The row and the hint are not kept.
        m_requests.push_back(1);
        m_bReturnToList = toList;
    }
    void PauseEffects() override { ++m_nEffectPauses; }
    void SetSoundVolume(int32_t channel, float volume) override
    {
        // The list keeps each change in order and the map the latest volume of a channel: setting
        // channel 2 to 0.5 and then to 0.8 leaves two changes and 0.8 in m_live[2].
        m_volumes.push_back({channel, volume});
        m_live[channel] = volume;
    }
    bool IsVeskMasterGame() override { return m_bVeskMaster; }
    bool ManualSavesExist() override { return m_bManualSaves; }
    void SetMinCombatDifficulty(int32_t value) override { m_nMinCombat = value; }
    void SetPlayerCameraOption(int32_t value) override { m_nCameraOption = value; }

    struct Change
    {
        int32_t channel;
        float volume;
    };
    bool m_bMission = false;
    bool m_bMissionEnd = false;
    bool m_bQuitMarked = false;
    bool m_bReturnToList = false;
    int m_nEffectPauses = 0;
    std::vector<Change> m_volumes;
    std::map<int32_t, float> m_live;
    bool m_bVeskMaster = false;
    bool m_bManualSaves = false;
    int32_t m_nMinCombat = -1;
    int32_t m_nCameraOption = -1;
};

class OptionPageTest : public frontendtest::FrontEndTest
{
protected:
    void SetUp() override
    {
        // The base set-up installs its own m_host, so m_options has to be set after it. Tests here
        // must read m_options, since m_host no longer receives the screens' calls.
        FrontEndTest::SetUp();
        // These values belong to the process and not to one panel, so they are reset to keep one
        // test's changes out of the next.
        CPanelOptions::ResetProcessValues();
        SetFrontEndHost(&m_options);
        PutListLayout("kyv_options", {{"OptionsListBox", 6}});
        PutListLayout("kyv_opt_audio", {{"ListBoxLabels", 5}, {"ListBoxSliders", 8}});
        PutListLayout("kyv_opt_bright", {{"ListBoxLabels", 5}, {"ListBoxToggle", 4}},
                      {"lScreen1", "lScreen2", "lScreen3"});
        PutListLayout("kyv_opt_diff", {{"ListBoxLabels", 5}, {"ListBoxDiff", 4}});
        PutListLayout("kyv_opt_feed", {{"ListBoxLabels", 5}, {"ListBoxToggle", 7}});
        PutListLayout("kyv_opt_cont", {{"ListBoxLabels", 5}, {"ListBoxToggle", 4}});
    }

    // A layout of side-by-side lists (tag, prototype control type), each 150 high with 25-high items, and
    // plain controls of the other tags below them.
    void PutListLayout(const std::string& name, const std::vector<std::pair<const char*, int32_t>>& lists,
                       const std::vector<const char*>& others = {})
    {
        PutLayout(name,
                  [&](CResGFF& gff, const CResStruct& root)
                  {
                      guitest::WriteRect(gff, root, CGuiRect{0, 0, 640, 480});
                      CResList controls;
                      gff.AddListField(&controls, &root, "CONTROLS");
                      // The number runs on through the lists and the plain controls, so no two
                      // controls of a layout share an id.
                      int32_t id = 0;
                      // Lists step by 240: two of them span 40 to 240 and 280 to 480. A third
                      // would end at 720, beyond the root's width of 640.
                      int32_t left = 40;
                      for (const auto& [tag, protoType] : lists)
                      {
                          CResStruct list =
                              guitest::AddControl(gff, controls, tag, id++, CGuiRect{left, 100, 200, 150});
                          gff.WriteFieldInt(&list, 11, "CONTROLTYPE");
                          CResStruct proto;
                          gff.AddStructField(&proto, &list, "PROTOITEM", 0);
                          gff.WriteFieldInt(&proto, protoType, "CONTROLTYPE");
                          guitest::WriteRect(gff, proto, CGuiRect{0, 0, 200, 25});
                          left += 240;
                      }
                      // The plain controls start again from the left edge, at 40, 160 and 280.
                      // Their top of 300 is clear of the lists, which end at 250.
                      left = 40;
                      for (const char* tag : others)
                      {
                          guitest::AddControl(gff, controls, tag, id++, CGuiRect{left, 300, 100, 80});
                          left += 120;
                      }
                  });
    }

    CPanelConfirmation* Box() { return Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation); }
    int32_t BoxMessage()
    {
        CPanelConfirmation* box = Box();
        // Without a box the answer is -1, so a test can compare the message without a null check
        // of its own.
        return box ? box->GetMessageStrRef() : -1;
    }
    // Closes the message box and runs a closing pass.
    void DismissBox()
    {
        Gui().DeletePanel(kPanelConfirmation);
        Gui().Draw(0.0f);
    }

    // Destroyed before the base fixture's members, but the base TearDown has by then reset the
    // manager and cleared the host pointer.
    OptionsHost m_options;
};

} // namespace optiontest
