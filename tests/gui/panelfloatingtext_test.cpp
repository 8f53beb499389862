// The floating text box's line with the speaking object's name: the name goes before a text only when asked
// and when the object has one; an empty text shows nothing, not a name alone.
#include "gui/panelfloatingtext.h"

#include "app/gamepanels.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/objectstorage.h"

#include "objects/gameobject_fixture.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <string>

namespace floatingtexttest
{

// Checks the string a floating text box shows for a speaking object whose name can change between
// cases. The fixture serves a small layout from SECOND:, registers the panels and creates the GUI
// manager, then installs the object maker and has the campaign allocate a placeable. The test
// passes that placeable's id to the box and compares both the box's own text and its label's text
// with the expected line.
class Speaker : public CGameObject
{
public:
    // Remove() runs while the object is still a Speaker; in a base destructor, virtual calls would
    // no longer reach this class's overrides.
    ~Speaker() override { Remove(); }
    int CreateBlueprint() override { return 1; }
    CQorString GetFullName() const override { return m_sName; }
    CQorString m_sName = "Ferryman";
};

// Types other than area and placeable yield null.
CGameObject* MakeSpeakerObject(uint32_t type)
{
    if (type == kObjectTypeArea)
        return new CArea();
    return type == kObjectTypePlaceable ? new Speaker() : nullptr;
}

class FloatingTextNameTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        objtest::AIWorldTest::SetUp();
        Put("second/floatingtext.gui",
            vesktest::BuildGff("GUI ",
                               [](CResGFF& gff, const CResStruct& root)
                               {
                                   CResStruct extent;
                                   gff.AddStructField(&extent, &root, "EXTENT", 0);
                                   // The list's element type is deduced from the first entry
                                   // alone, so that one must spell out std::pair.
                                   for (auto [label, value] :
                                        {std::pair{"LEFT", 60}, {"TOP", 360}, {"WIDTH", 520}, {"HEIGHT", 80}})
                                       gff.WriteFieldInt(&extent, value, label);
                                   CResList controls;
                                   gff.AddListField(&controls, &root, "CONTROLS");
                                   CResStruct text;
                                   gff.AddListElement(&text, &controls, 0);
                                   gff.WriteFieldInt(&text, 4, "CONTROLTYPE");
                                   gff.WriteFieldString(&text, CQorString("LabelFloatingText"), "TAG");
                                   gff.WriteFieldInt(&text, 0, "ID");
                               }));
        ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);
        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        // Must precede Allocate below, since this maker is what puts a Speaker in the slot.
        SetGameObjectMaker(&MakeSpeakerObject);
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 1, 0));
        m_pSpeaker = dynamic_cast<Speaker*>(Campaign()->GetSlotObject(kObjectTypePlaceable, 0));
        // A slot holding another class makes the cast null, and a fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_NE(m_pSpeaker, nullptr);
        m_pSpeaker->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    }

    // Borrowed from the campaign's slot; the fixture never deletes it.
    Speaker* m_pSpeaker = nullptr;
};

TEST_F(FloatingTextNameTest, TheNameGoesBeforeAShownTextOnlyWhenAskedAndKnown)
{
    // One box serves all the cases, so the last one, with its empty text, also shows that the
    // earlier line is cleared.
    auto* box = m_pServices->m_GuiManager->NewPanelAs<CPanelFloatingText>(kPanelFloatingText);
    ASSERT_NE(box, nullptr);
    const uint32_t id = m_pSpeaker->GetObjectId();
    struct Case
    {
        const char* name;
        const char* text;
        int32_t showName;
        const char* shown;
    } const cases[] = {
        {"Ferryman", "Mind the reeds.", 1, "Ferryman: Mind the reeds."},
        {"Ferryman", "Mind the reeds.", 0, "Mind the reeds."},
        {"", "Mind the reeds.", 1, "Mind the reeds."},
        {"Ferryman", "", 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " / " << c.text << " / " << c.showName);
        // Set before ShowText, because GetFullName reads this field when called.
        m_pSpeaker->m_sName = c.name;
        CQorLocString line;
        line.m_sText = c.text;
        box->ShowText(id, line, id, 0, c.showName);
        // Wrapping in std::string compares characters rather than pointers.
        EXPECT_EQ(std::string(box->GetText().CStr()), c.shown);
        EXPECT_EQ(std::string(box->GetTextLabel().GetText().GetProps().m_sText.CStr()), c.shown);
    }
}

} // namespace floatingtexttest
