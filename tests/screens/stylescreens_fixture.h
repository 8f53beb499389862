// Shared fixture of the style screen tests: the GUI fixture with the game's panel makers, a player whose
// styles, quick slots, chi and fight state the test sets (installed as the style screens' player), and the
// layouts of the style screens built in code.
#pragma once

#include "app/gamepanels.h"
#include "combat/styledescriptor.h"
#include "gui/guipanelmanager.h"
#include "screens/stylescreenplayer.h"

#include "gui/guitest_fixture.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace stylestest
{

// One recorded call of StartStyleSwitch. The comparison lets a test check a whole entry, or the
// whole list of switches, against the expected values.
struct Switch
{
    int32_t style;
    int32_t force;
    int32_t tag;
    bool operator==(const Switch& o) const { return style == o.style && force == o.force && tag == o.tag; }
};

// Answers the style screens from plain public fields that a test sets directly. Requests are only
// written down: StartStyleSwitch adds to a list and leaves currentStyle alone, so a test that
// needs the switch to have happened sets that field itself.
class FakeStylePlayer : public IStyleScreenPlayer
{
public:
    // The slot array has no initial values of its own. Each slot starts at -1, the same answer
    // GetQuickSlot gives for a slot out of range.
    FakeStylePlayer()
    {
        for (int32_t& slot : slots)
            slot = -1;
    }
    // A known style: its id, name reference, level, school and duration; its icon "ic<id>".
    CStyleDescriptor& Learn(int32_t id, int32_t nameRef, int32_t level = 1, int32_t school = 1, int32_t duration = 0)
    {
        // Each descriptor has its own allocation, so the returned reference stays good when later
        // calls make the vector grow.
        auto style = std::make_unique<CStyleDescriptor>();
        style->m_nStyleId = id;
        style->m_nNameRef = nameRef;
        // The level is narrowed to eight bits, so 256 would become 0.
        style->m_nStyleLevel = uint8_t(level);
        style->m_nDuration = duration;
        style->m_sIconRef = CQorString(("ic" + std::to_string(id)).c_str());
        // The school is kept beside the descriptor, by id. Learning an id twice adds a second
        // descriptor but keeps only the later school.
        schools[id] = school;
        styles.push_back(std::move(style));
        return *styles.back();
    }

    bool Exists() override { return exists; }
    // Without a player the count is 0 even if styles were learned, while GetStyle looks only at
    // the index. That index is the position in the order of learning, not the style id.
    int32_t GetStyleCount() override { return exists ? int32_t(styles.size()) : 0; }
    CStyleDescriptor* GetStyle(int32_t index) override
    {
        return index >= 0 && size_t(index) < styles.size() ? styles[size_t(index)].get() : nullptr;
    }
    int32_t GetQuickSlot(int32_t slot) override { return slot >= 0 && slot < kQuickSlots ? slots[slot] : -1; }
    void SetQuickSlot(int32_t slot, int32_t styleId) override
    {
        if (slot >= 0 && slot < kQuickSlots)
            slots[slot] = styleId;
    }
    int32_t GetMapCurrent() override { return mapCurrent; }
    void SetMapCurrent(int32_t styleId) override { mapCurrent = styleId; }
    int32_t GetStylePoints() override { return points; }
    void SetStylePoints(int32_t value) override { points = value; }
    bool IsPolymorphed() override { return polymorphed; }
    bool IsInCombat() override { return inCombat; }
    bool HasStatus(int32_t status) override { return statuses.count(status) != 0; }
    int32_t GetCurrentStyleId() override { return currentStyle; }
    // The cost is compared inclusively: with 100 chi a style costing 100 passes and one costing
    // 101 does not. A style without a cost set counts as 0, since the map creates a zero entry on
    // first lookup.
    bool HasChiForStyle(int32_t styleId, int32_t) override { return chi >= float(chiCost[styleId]); }
    void StartStyleSwitch(int32_t styleId, int32_t force, int32_t tag) override
    {
        switches.push_back({styleId, force, tag});
    }
    float GetChi() override { return chi; }
    float GetFocus() override { return focus; }
    // Stat 1 reads the chi cost and every other value the focus cost. Costs that were never set
    // come back as 0.
    int32_t GetStyleCostCondition(int32_t styleId, int32_t stat) override
    {
        return stat == 1 ? chiCost[styleId] : focusCost[styleId];
    }
    // Calls without sound leave no trace, so switchSounds lists only the switches that were meant
    // to be heard.
    void PlayStyleSwitch(int32_t styleId, bool playSound) override
    {
        if (playSound)
            switchSounds.push_back(styleId);
    }
    // Set apart from the learned styles, so the table can be longer than what the player knows.
    int32_t GetStyleTableCount() override { return tableCount; }
    // An id that was never learned gives school 0, while Learn uses 1 unless told otherwise.
    int32_t GetStyleSchool(int32_t styleId) override { return schools[styleId]; }
    // Schools are shown unless a test puts them in hiddenSchools.
    bool IsSchoolShown(int32_t school) override { return hiddenSchools.count(school) == 0; }
    CQorString GetSchoolImage(int32_t school) override
    {
        return CQorString(("school" + std::to_string(school)).c_str());
    }
    // The coordinates are written even when the head is reported as not visible, so callers have
    // to go by the return value.
    bool ProjectPlayerHead(float& x, float& y) override
    {
        x = headX;
        y = headY;
        return headVisible;
    }
    int32_t GetChapter() override { return chapter; }
    int32_t GetStyleFlashOption() override { return flashOption; }
    int32_t GetControllerFlag() override { return controller; }
    int32_t GetButtonTokenMode() override { return tokenMode; }
    bool IsSwitchSoundSilenced() override { return false; }
    bool IsPlayInput() override { return true; }

    bool exists = true;
    std::vector<std::unique_ptr<CStyleDescriptor>> styles;
    int32_t slots[kQuickSlots];
    int32_t mapCurrent = -1;
    int32_t points = 0;
    bool polymorphed = false;
    bool inCombat = false;
    std::set<int32_t> statuses;
    int32_t currentStyle = -1;
    float chi = 100.0f;
    float focus = 100.0f;
    std::map<int32_t, int32_t> chiCost;
    std::map<int32_t, int32_t> focusCost;
    std::map<int32_t, int32_t> schools;
    std::set<int32_t> hiddenSchools;
    int32_t tableCount = 64;
    bool headVisible = true;
    float headX = 0.5f;
    float headY = 0.5f;
    int32_t chapter = 1;
    int32_t flashOption = 1;
    int32_t controller = 1;
    int32_t tokenMode = 0;
    std::vector<Switch> switches;
    std::vector<int32_t> switchSounds;
};

// A list-box control with a button prototype item `itemHeight` high.
inline void AddListControl(CResGFF& gff, const CResList& list, const char* tag, int32_t id, const CGuiRect& r,
                           int32_t itemHeight = 25)
{
    CResStruct control = guitest::AddControl(gff, list, tag, id, r);
    gff.WriteFieldInt(&control, 11, "CONTROLTYPE");
    CResStruct proto;
    gff.AddStructField(&proto, &control, "PROTOITEM", 0);
    gff.WriteFieldInt(&proto, 6, "CONTROLTYPE");
    // The prototype is as wide as its list: a list 200 wide gets items of 200 by 25 by default.
    guitest::WriteRect(gff, proto, {0, 0, r.width, itemHeight});
}

// Installs the fake player for the style screens and gives each test its own panel manager. A test
// usually puts its layouts and fills m_player first, then opens panels through m_gui.
class StyleScreensTest : public guitest::GuiTest
{
protected:
    // The player is installed before the manager exists, so that no panel can be made without one.
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        SetStyleScreenPlayer(&m_player);
        m_gui = std::make_unique<CGuiPanelManager>();
    }
    // Runs in the reverse order: the manager goes while the player is still installed, and the
    // pointer to m_player is cleared before that member dies.
    void TearDown() override
    {
        m_gui.reset();
        SetStyleScreenPlayer(nullptr);
        GuiTest::TearDown();
    }

    // A layout of labels and lists placed one under another inside the panel rectangle.
    void PutScreen(const std::string& name, const CGuiRect& panel, const std::vector<std::string>& tags)
    {
        // Captures by reference, so the lambda is good only while this call runs; PutLayout must
        // not keep it for later.
        PutLayout(name, [&](CResGFF& gff, const CResStruct& top) {
            guitest::WriteRect(gff, top, panel);
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            int32_t id = 0;
            int32_t y = 0;
            for (const std::string& tag : tags)
            {
                // Here rfind with position 0 tests only the start of the tag, and case counts:
                // "lsStyles" or "lbItems" becomes a list, "LabelTitle" a label.
                const bool isList = tag.rfind("ls", 0) == 0 || tag.rfind("List", 0) == 0 ||
                                    tag.rfind("LB", 0) == 0 || tag.rfind("lb", 0) == 0;
                if (isList)
                {
                    AddListControl(gff, list, tag.c_str(), id++, {0, y, 200, 300});
                    // A list is 300 high and leaves a gap of 10, a label 20 with a gap of 5. A
                    // label, a list and a label thus land at 0, 25 and 335. Nothing is fitted to
                    // the panel's height, so long screens can run past its bottom.
                    y += 310;
                }
                else
                {
                    guitest::AddControl(gff, list, tag.c_str(), id++, {0, y, 100, 20});
                    y += 25;
                }
            }
        });
    }

    FakeStylePlayer m_player;
    // Held by pointer so that SetUp can create it after the panel makers and the player are in
    // place, and TearDown can destroy it before they go.
    std::unique_ptr<CGuiPanelManager> m_gui;
};

} // namespace stylestest
