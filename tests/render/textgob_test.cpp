// The text scene node: its names, wrapping at the fitting count (a blank and then a line feed stay on the
// upper line), the one-line node that does not wrap, the visible lines of a box with and without a height,
// caret moves and edits, and picking by a segment.
#include "fontfixture.h"
#include "render/guitext.h"
#include "render/textgob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class TextGobTest : public vesktest::FontFixture
{
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        WriteFont("fnt_test", "test", 16, AsciiGlyphs());
    }
    void TearDown() override
    {
        DestroyAllFontHandles();
        FontFixture::TearDown();
    }

    // A node four characters wide (16 pixels each, kept in hundredths) in the test font.
    static void Prepare(TextGob& node)
    {
        node.SetWidth(0.64f);
        node.SetFont("fnt_test");
    }
    static std::vector<std::string> Lines(const TextGob& node)
    {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < node.GetLineCount(); ++i)
            lines.push_back(node.GetLineText(i));
        return lines;
    }
};

TEST_F(TextGobTest, NodesAreNamedInTurnAndTheOneLineNodeDoesNotWrap)
{
    TextGob first(1);
    TextGob second(-1);
    const std::string a = first.GetName(), b = second.GetName();
    ASSERT_EQ(a.rfind("string", 0), 0u);
    EXPECT_EQ(b, "string" + std::to_string(std::stoi(a.substr(6)) + 1));
    EXPECT_FALSE(first.GetWrap());
    EXPECT_TRUE(second.GetWrap());
    EXPECT_EQ(second.GetMaxLines(), 0x100000);
    EXPECT_EQ(first.GetColourCount(), 1);
    first.SetColour(0.5f, 0.25f, 1.0f, 0.75f);
    float colour[4] = {};
    first.GetColour(&colour[0], &colour[1], &colour[2], &colour[3]);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.5f, 0.25f, 1.0f, 0.75f}));

    Prepare(first);
    EXPECT_STREQ(first.GetFontName(), "fnt_test");
    first.SetText("abcdefgh");
    EXPECT_EQ(Lines(first), (std::vector<std::string>{"abcdefgh"}));
    EXPECT_NEAR(first.GetLineWidth(0), 64.0f, 0.01f) << "only the fitting count is measured";
}

TEST_F(TextGobTest, LinesBreakAtTheFittingCountKeepingABlankThenALineFeedAbove)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abcdefgh", {"abcd", "efgh"}},     {"abcd efgh", {"abcd ", "efgh"}},
        {"abcd\nefgh", {"abcd\n", "efgh"}}, {"abcd \nef", {"abcd \n", "ef"}},
        {"ab\ncdef", {"ab\n", "cdef"}},     {"abcd", {"abcd"}},
    };
    for (const Case& c : cases)
    {
        TextGob node(-1);
        Prepare(node);
        node.SetText(c.text);
        EXPECT_EQ(Lines(node), c.lines) << c.text;
    }
    // The maximum stops the wrap: the rest stays on the last line.
    TextGob two(2);
    Prepare(two);
    two.SetText("abcdefghijkl");
    EXPECT_EQ(Lines(two), (std::vector<std::string>{"abcd", "efghijkl"}));
    // Nor does any other way past it make a line: adding, inserting, or setting a line beyond it.
    two.AddLine("m");
    two.InsertLine("n", 0);
    two.SetLine(2, "o");
    two.SetLine(0x7FFFFFFF, "p");
    EXPECT_EQ(Lines(two), (std::vector<std::string>{"abcd", "efghijkl"}));
    two.SetLine(1, "q");
    EXPECT_EQ(Lines(two), (std::vector<std::string>{"abcd", "q"})) << "a line within the maximum is set";
    TextGob unlimited(-1);
    Prepare(unlimited);
    unlimited.SetLine(0x7FFFFFFF, "r");
    EXPECT_EQ(unlimited.GetLineCount(), 0) << "an index past the 0x100000 lines is refused";
}

TEST_F(TextGobTest, TheBoxHeightDecidesTheVisibleLines)
{
    TextGob node(-1);
    Prepare(node);
    node.SetText("aaaabbbbccccdddd");
    ASSERT_EQ(node.GetLineCount(), 4);
    const float line = node.GetLineHeight(0) * 0.01f;
    ASSERT_GT(line, 0.0f);
    int32_t first = -1, count = -1;
    node.GetView(&first, &count);
    EXPECT_EQ(count, 4) << "no height: every line is visible";

    node.SetHeight(line * 2.0f);
    node.ScrollToLine(0);
    node.GetView(&first, &count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 2);
    node.ScrollToLine(2);
    node.GetView(&first, &count);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(node.GetScrollBackCount(), 0) << "the box is full already";
    node.ScrollToLine(9);
    node.GetView(&first, &count);
    EXPECT_EQ(first, 4) << "clamped to the count";
    EXPECT_EQ(count, 0);
    EXPECT_EQ(node.GetScrollBackCount(), 2);
}

TEST_F(TextGobTest, TheCaretMovesEditsAndOnlyFollowsALineFeedPastTheLastLine)
{
    TextGob node(-1);
    Prepare(node);
    node.SetText("abcd");
    EXPECT_FALSE(node.SetCaretLine(1)) << "the last line does not end in a line feed";
    node.SetText("ab\n");
    EXPECT_TRUE(node.SetCaretLine(1));
    EXPECT_EQ(node.GetCaretPos(), 0);
    EXPECT_TRUE(node.InsertAtCaret("xy"));
    EXPECT_EQ(Lines(node), (std::vector<std::string>{"ab\n", "xy"}));
    EXPECT_EQ(node.GetCaretPos(), 2);

    // Typing into a full line wraps the rest down; a negative position steps back a line.
    ASSERT_TRUE(node.SetCaretLine(0));
    node.SetCaretPos(1);
    EXPECT_TRUE(node.InsertAtCaret("Q"));
    EXPECT_EQ(Lines(node)[0], "aQb\n");
    node.SetCaretLine(1);
    node.SetCaretPos(-1);
    EXPECT_EQ(node.GetCaretLine(), 0);
    EXPECT_EQ(node.GetCaretPos(), 3);

    // Deleting the whole text of a line removes the line.
    node.SetCaretLine(1);
    node.SetCaretPos(0);
    node.DeleteAtCaret(10);
    EXPECT_EQ(Lines(node), (std::vector<std::string>{"aQb\n"}));
}

TEST_F(TextGobTest, ASegmentPicksALinesObjectOrTheNodeInsideTheBox)
{
    TextGob node(-1);
    Prepare(node);
    node.SetText("aaaabbbb");
    const float line = node.GetLineHeight(0) * 0.01f;
    node.SetHeight(line * 2.0f);
    node.ScrollToLine(0);
    // The second line's object is a node of its own, one character wide, standing in that line's frame.
    TextGob object(1);
    object.SetWidth(0.16f);
    object.SetFont("fnt_test");
    object.SetText("x");
    node.SetLineObject(1, &object);
    node.SetPosition(10.0f, 0.0f, 0.0f);

    Vector hit;
    EXPECT_EQ(node.SegmentQuery({10.1f, -0.5f * line, 1.0f}, {10.1f, -0.5f * line, -1.0f}, &hit), &node);
    EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
    EXPECT_EQ(node.SegmentQuery({10.1f, -1.5f * line, 1.0f}, {10.1f, -1.5f * line, -1.0f}, nullptr), &object);
    EXPECT_EQ(node.SegmentQuery({10.5f, -1.5f * line, 1.0f}, {10.5f, -1.5f * line, -1.0f}, nullptr), &node)
        << "the second line's band beside its object";
    EXPECT_EQ(node.SegmentQuery({11.0f, -0.5f * line, 1.0f}, {11.0f, -0.5f * line, -1.0f}, nullptr), nullptr)
        << "right of the box";
    EXPECT_EQ(node.SegmentQuery({10.1f, -0.5f * line, 1.0f}, {10.1f, -0.5f * line, 0.5f}, nullptr), nullptr)
        << "the segment stops before the plane";
    // A point in the second line's band puts the caret there.
    EXPECT_TRUE(node.CaretFromPoint(10.0f + 0.17f, -1.5f * line, 0.0f));
    EXPECT_EQ(node.GetCaretLine(), 1);
    EXPECT_EQ(node.GetCaretPos(), 1);
}

// A controller of a given kind that moves nothing.
class KindController : public GobController
{
public:
    explicit KindController(int32_t kind) : GobController(nullptr), m_nKind(kind) {}
    bool Update(float) override { return true; }
    int32_t GetType() const override { return m_nKind; }

private:
    int32_t m_nKind;
};

TEST_F(TextGobTest, OnlyAKind1002ControllerTakesTargetsAndAReplacedOneLosesThem)
{
    TextGob node(1);
    TextGob object(1);
    int marker = 0;
    EXPECT_FALSE(node.SetControllerTargets(5, &object, &marker)) << "no controller";
    EXPECT_EQ(node.CreateController(nullptr, nullptr, 0), nullptr) << "no target to attach to";
    node.SetController(new KindController(1008), true);
    EXPECT_FALSE(node.SetControllerTargets(5, &object, &marker));

    node.SetController(new KindController(1002), true);
    EXPECT_TRUE(node.SetControllerTargets(5, &object, &marker));
    int32_t value = 0;
    Gob* target = nullptr;
    const void* list = nullptr;
    ASSERT_TRUE(node.GetControllerTargets(&value, &target, &list));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(target, &object);
    EXPECT_EQ(list, &marker);

    node.SetController(new KindController(1002), true);
    EXPECT_FALSE(node.GetControllerTargets(&value, &target, &list)) << "stored for the controller before";
    {
        TextGob gone(1);
        EXPECT_TRUE(node.SetControllerTargets(7, &gone, nullptr));
    }
    ASSERT_TRUE(node.GetControllerTargets(&value, &target, &list));
    EXPECT_EQ(target, nullptr) << "an object destroyed since is forgotten";
}

} // namespace
