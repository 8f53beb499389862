// Shared fixture of the GUI framework tests: a scratch install folder whose "override" folder serves GUI
// layouts built in code, a drawing backend that records what is drawn and gives textures the sizes a test
// names (text metrics of the built-in backend: 8 units a character, 16 a line), a manual clock and a
// pointer the test moves.
#pragma once

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "base/resgff.h"
#include "gui/guidraw.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "platform/win32/system.h"
#include "render/rendersystem.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace guitest
{

class FakeTexture : public IGuiTexture
{
public:
    FakeTexture(std::string name, int32_t w, int32_t h, std::vector<std::string>* log)
        : m_name(std::move(name)), m_w(w), m_h(h), m_log(log)
    {
    }
    int32_t GetWidth() override { return m_w; }
    int32_t GetHeight() override { return m_h; }
    void Draw(const CGuiQuad& quad) override
    {
        if (m_log)
            m_log->push_back("quad " + m_name);
    }

    std::string m_name;
    int32_t m_w;
    int32_t m_h;
    std::vector<std::string>* m_log;
};

class FakeBackend : public IGuiDrawBackend
{
public:
    std::unique_ptr<IGuiTexture> CreateTexture(const char* name) override
    {
        if (!name || !*name)
            return nullptr;
        ++m_nTextures;
        std::string key(name);
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const auto size = m_sizes.count(key) ? m_sizes[key] : std::pair<int32_t, int32_t>{0, 0};
        return std::make_unique<FakeTexture>(key, size.first, size.second, &m_log);
    }
    std::unique_ptr<IGuiText> CreateText(const char* utf8, const char* font, const CGuiColour& colour) override
    {
        return std::make_unique<CGuiMetricText>(utf8, font, colour);
    }
    bool PushClipRect(const CGuiRect& rect, const CGuiColour& colour, bool, float alpha) override
    {
        if (rect.width <= 0 || rect.height <= 0)
            return false;
        m_log.push_back(colour.IsNone() ? "push" : "push fill");
        m_pushes.push_back({rect, colour, alpha});
        return true;
    }
    void PopClipRect() override { m_log.push_back("pop"); }
    void SetTextureWrap(bool) override {}
    void FlushQuads() override {}
    void ProcessPendingTextures() override {}
    void BeginDraw() override {}
    void EndDraw() override {}
    bool SuspendMultisampling() override
    {
        if (!m_bMultisampling)
            return false;
        m_log.push_back("multisampling off");
        return true;
    }
    void ResumeMultisampling() override { m_log.push_back("multisampling on"); }

    struct Push
    {
        CGuiRect rect;
        CGuiColour colour;
        float alpha;
    };
    // Texture sizes by lower-case name.
    std::map<std::string, std::pair<int32_t, int32_t>> m_sizes;
    std::vector<std::string> m_log;
    std::vector<Push> m_pushes;
    int m_nTextures = 0;
    // Whether the display multisamples.
    bool m_bMultisampling = false;
};

// A talk table with only the texts a test puts in it; every other string reference answers nothing.
class FakeTalkTable : public CQorTlkTable
{
public:
    bool Fetch(int32_t strRef, CQorTlkResult& result, int parseTokens, int) override
    {
        m_nLastParse = parseTokens;
        m_nLastGender = GetGender();
        const auto it = m_texts.find(strRef);
        if (it == m_texts.end())
            return false;
        result.m_sText = it->second.c_str();
        const auto entry = m_entries.find(strRef);
        result.m_nEntryValue = entry != m_entries.end() ? entry->second : -1;
        return true;
    }
    std::map<int32_t, std::string> m_texts;
    // The entry numbers kept with texts (voice-over cue numbers); -1 for a text not listed.
    std::map<int32_t, int32_t> m_entries;
    // How the last fetch was asked: the token flag and the gender set before it.
    int m_nLastParse = -1;
    uint8_t m_nLastGender = 0;
};

// The pointer position the GUI reads, in window pixels (the screen is 640x480 here).
inline int32_t g_nPointerX = 100;
inline int32_t g_nPointerY = 100;
inline bool FakePointer(int32_t& x, int32_t& y)
{
    x = g_nPointerX;
    y = g_nPointerY;
    return true;
}

class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPhysicalMemoryOverride(256ull << 20);
        m_pBase = new CQorBase(&m_talk);
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("OVERRIDE", "override");
        vesktest::MakeDirs(m_dir.Join("override"));
        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
        SetGuiDrawBackend(&m_backend);
        SetPlatformClock(&m_clock);
        // Window pixels are GUI units: the pointer a test moves lands where it says.
        m_nSavedScreenWidth = ScreenWidth;
        m_nSavedScreenHeight = ScreenHeight;
        SetScreenGlobals(640, 480);
        g_GuiMouse.Reset();
        g_nPointerX = 100;
        g_nPointerY = 100;
        CGuiMouse::SetPositionSource(FakePointer);
    }
    void TearDown() override
    {
        CGuiMouse::SetPositionSource(nullptr);
        g_GuiMouse.Reset();
        g_pGuiCaptureOwner = nullptr;
        SetPlatformClock(nullptr);
        SetScreenGlobals(m_nSavedScreenWidth, m_nSavedScreenHeight);
        SetGuiDrawBackend(nullptr);
        delete m_pResMan;
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        delete m_pBase;
        SetPhysicalMemoryOverride(0);
    }

    // Writes a GUI layout "<name>.gui" into the override folder, which then serves it.
    void PutLayout(const std::string& name, const std::function<void(CResGFF&, const CResStruct&)>& fill)
    {
        vesktest::WriteFile(m_dir.Join("override/" + name + ".gui"), vesktest::BuildGff("GUI ", fill));
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
    }
    // A layout at `panel` whose labels are given by tag and rectangle.
    void PutLabels(const std::string& name, const CGuiRect& panel,
                   const std::vector<std::pair<const char*, CGuiRect>>& labels);
    void AdvanceMs(uint32_t ms) { m_clock.m_nNow += uint64_t(ms) * 1000000u; }

    vesktest::ScopedTempDir m_dir;
    vesktest::BoxCapture m_boxes;
    FakeTalkTable m_talk;
    FakeBackend m_backend;
    CManualClock m_clock;
    CQorBase* m_pBase = nullptr;
    CQorResMan* m_pResMan = nullptr;
    int m_nSavedScreenWidth = 0;
    int m_nSavedScreenHeight = 0;
};

// ---- Layout writing
inline void WriteRect(CResGFF& gff, const CResStruct& parent, const CGuiRect& r)
{
    CResStruct extent;
    gff.AddStructField(&extent, &parent, "EXTENT", 0);
    gff.WriteFieldInt(&extent, r.left, "LEFT");
    gff.WriteFieldInt(&extent, r.top, "TOP");
    gff.WriteFieldInt(&extent, r.width, "WIDTH");
    gff.WriteFieldInt(&extent, r.height, "HEIGHT");
}

// Appends a control struct with a tag, an ID (none when -1) and a rectangle; answers its handle.
inline CResStruct AddControl(CResGFF& gff, const CResList& list, const char* tag, int32_t id, const CGuiRect& r)
{
    CResStruct control;
    gff.AddListElement(&control, &list, 0);
    gff.WriteFieldString(&control, CQorString(tag), "TAG");
    if (id != -1)
        gff.WriteFieldInt(&control, id, "ID");
    WriteRect(gff, control, r);
    return control;
}

inline void GuiTest::PutLabels(const std::string& name, const CGuiRect& panel,
                               const std::vector<std::pair<const char*, CGuiRect>>& labels)
{
    PutLayout(name,
              [&](CResGFF& gff, const CResStruct& top)
              {
                  WriteRect(gff, top, panel);
                  CResList controls;
                  gff.AddListField(&controls, &top, "CONTROLS");
                  int32_t id = 0;
                  for (const auto& [tag, rect] : labels)
                  {
                      CResStruct label = AddControl(gff, controls, tag, id++, rect);
                      gff.WriteFieldInt(&label, 4, "CONTROLTYPE");
                  }
              });
}

// A GUI host whose pause state a test can set and read back, counting the pause tokens it hands out.
class PauseHost : public IGuiHost
{
public:
    class Token : public CGuiHostToken
    {
    public:
        explicit Token(int& count) : m_count(count) { ++m_count; }
        ~Token() override { --m_count; }

    private:
        int& m_count;
    };
    std::unique_ptr<CGuiHostToken> RequestGuiInputState() override { return std::make_unique<CGuiHostToken>(); }
    std::unique_ptr<CGuiHostToken> HoldPause() override { return std::make_unique<Token>(m_nPauseTokens); }
    void ResetIdleTimer() override {}
    int32_t GetCutsceneCount() override { return 0; }
    void SkipCutscene() override {}
    int32_t GetPanelTutorialFlag() override { return 0; }
    void ShowTutorialPopup(uint32_t, uint32_t) override {}
    void RunScript(const char*) override {}
    bool IsPlayerInCombatMode() override { return false; }
    bool IsPlayerPolymorphed() override { return false; }
    bool PlayerHasUnspentPoints() override { return false; }
    int32_t GetSavedInGameTab() override { return 0; }
    void SetSavedInGameTab(int32_t) override {}
    void UpdateHeartbeat() override {}
    void StopHeartbeat() override {}
    void StartMiniGameEncounter(int32_t, const char*, const char*) override {}
    void RetryAreaTransition(uint32_t) override {}
    void SetPendingAreaNames(const char*, const char*) override {}
    int32_t GetPaused() override { return m_nPaused; }
    void SetPaused(int32_t paused) override
    {
        m_nPaused = paused;
        if (m_onSetPaused)
            m_onSetPaused(paused);
    }
    void ResetActivePort() override { ++m_nPortResets; }

    int m_nPauseTokens = 0;
    int32_t m_nPaused = 0;
    int m_nPortResets = 0;
    // Called after each SetPaused, to see what else holds at that moment.
    std::function<void(int32_t)> m_onSetPaused;
};

} // namespace guitest
