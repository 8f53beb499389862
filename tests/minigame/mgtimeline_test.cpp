// The timeline text: lines, tokens, every keyword, the caps on lines, events and anchors, and where
// reading stops.
#include "minigame/mgtimeline.h"

#include "app/gamepanels.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "gui/guipanelmanager.h"
#include "gui/guitest_fixture.h"
#include "gui/panelareatransition.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "mgenemytestkit.h"
#include "mgobj_fixture.h"
#include "objects/gameobjectservices.h"
#include "support/testpaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The timeline is large (400 slots): tests keep it on the heap.
std::unique_ptr<CMGTimeLine> Parse(const std::string& text)
{
    auto timeline = std::make_unique<CMGTimeLine>();
    // The length is passed along with the pointer, so the reader must stop by count and not by a
    // closing zero.
    timeline->ReadEvents(text.data(), text.size());
    return timeline;
}

TEST(MGTimeLineParse, LinesCommentsAndShortLinesAreSkipped)
{
    // CR, LF, CR LF and LF CR each end one line; a single token or a leading "#" make no event; the last
    // line needs no end.
    const auto timeline = Parse("# a comment line\r\n1.5 sss 4\r0.0\n\n2 sch 12\n\r#3 eol\n  \t4\teol");
    // Of the lines in the text, the two with a leading # make no event, the lone 0.0 has too few
    // tokens and the blank one has none. That leaves the sss, sch and eol lines.
    ASSERT_EQ(timeline->GetCount(), 3);
    EXPECT_STREQ(timeline->GetEvent(0).m_szKeyword, "sss");
    EXPECT_FLOAT_EQ(timeline->GetEvent(0).m_fTime, 1.5f);
    EXPECT_FLOAT_EQ(timeline->GetEvent(0).m_afValues[0], 4.0f);
    // A parsed event starts as not fired, which is how it differs from the unused slots behind the
    // last one.
    EXPECT_EQ(timeline->GetEvent(0).m_bFired, 0);
    EXPECT_FLOAT_EQ(timeline->GetEvent(1).m_afValues[0], 12.0f);
    EXPECT_STREQ(timeline->GetEvent(2).m_szKeyword, "eol");
    EXPECT_FLOAT_EQ(timeline->GetEvent(2).m_fTime, 4.0f);
    // The unused slot after the last event reads as fired.
    EXPECT_EQ(timeline->GetEvent(3).m_bFired, 1);
    EXPECT_FALSE(timeline->IsExhausted());
}

TEST(MGTimeLineParse, EveryKeywordStoresItsFields)
{
    // The lines mix upper and lower case on purpose, since keywords, enemy names, anchors and
    // power-ups are all matched without regard to case.
    const auto timeline = Parse("1 SSS 3\n"
                                "2 sfph 7.5\n"
                                "3 ebm 1\n"
                                "4 popupXY 1234 3.5 0.75 NONBLOCKING\n"
                                "5 spu 0.4 weapon\n"
                                "6 spu 0.6 sparkles\n"
                                "7 se kamikaze 2 tr 1.5 9 life\n"
                                "8 se KAMIKAZE 2 ITC 1.5 9\n"
                                "9 se TURRET 4 1 2 3 90\n"
                                "10 se ENDBOSS 5 TC IC 6 BOMB\n"
                                "11 se SpiritBoss 6 TL BR 2\n"
                                "12 se MINE 3 0.25 HEALTH\n"
                                "13 se DRAGON 1 TL\n");
    ASSERT_EQ(timeline->GetCount(), 13);
    // The written return type makes the lambda hand back a reference. Without it each call would
    // copy a whole event.
    const auto& e = [&](int i) -> const CMGTimeLineEvent& { return timeline->GetEvent(i); };
    EXPECT_FLOAT_EQ(e(0).m_afValues[0], 3.0f);
    EXPECT_FLOAT_EQ(e(1).m_afValues[0], 7.5f);
    EXPECT_FLOAT_EQ(e(2).m_afValues[0], 1.0f);
    // A keyword is cut to five characters: "popupXY" is a pop-up.
    EXPECT_STREQ(e(3).m_szKeyword, "popup");
    EXPECT_FLOAT_EQ(e(3).m_afValues[0], 1234.0f);
    EXPECT_FLOAT_EQ(e(3).m_afValues[1], 3.5f);
    EXPECT_FLOAT_EQ(e(3).m_afValues[2], 0.75f);
    EXPECT_STREQ(e(3).m_szName, "NONBLOCKING");
    // For a power-up the place along the top edge goes to value 1 and the kind to its own field.
    // An unknown kind such as sparkles becomes 0, the same as none.
    EXPECT_FLOAT_EQ(e(4).m_afValues[1], 0.4f);
    EXPECT_EQ(e(4).m_nPowerUp, 2);
    EXPECT_EQ(e(5).m_nPowerUp, 0);
    // The name is kept as it was written, in lower case here, although it was matched without
    // regard to case. Code that compares stored names must allow for that.
    EXPECT_STREQ(e(6).m_szName, "kamikaze");
    EXPECT_FLOAT_EQ(e(6).m_afValues[0], 2.0f);
    EXPECT_FLOAT_EQ(e(6).m_afValues[1], float(CMGTimeLine::kAnchorTR));
    EXPECT_FLOAT_EQ(e(6).m_afValues[2], 1.5f);
    EXPECT_FLOAT_EQ(e(6).m_afValues[3], 9.0f);
    EXPECT_EQ(e(6).m_nPowerUp, 4);
    EXPECT_FLOAT_EQ(e(7).m_afValues[1], float(CMGTimeLine::kAnchorITC));
    EXPECT_EQ(e(7).m_nPowerUp, 0);
    // A turret takes a position and not an anchor: values 1 to 3 are x, y and z, and value 4 is
    // the heading.
    EXPECT_FLOAT_EQ(e(8).m_afValues[1], 1.0f);
    EXPECT_FLOAT_EQ(e(8).m_afValues[2], 2.0f);
    EXPECT_FLOAT_EQ(e(8).m_afValues[3], 3.0f);
    EXPECT_FLOAT_EQ(e(8).m_afValues[4], 90.0f);
    // The end boss names two anchors, so its speed moves to value 3, where a kamikaze keeps its
    // last number. The meaning of a value depends on the enemy name.
    EXPECT_FLOAT_EQ(e(9).m_afValues[1], float(CMGTimeLine::kAnchorTC));
    EXPECT_FLOAT_EQ(e(9).m_afValues[2], float(CMGTimeLine::kAnchorIC));
    EXPECT_FLOAT_EQ(e(9).m_afValues[3], 6.0f);
    EXPECT_EQ(e(9).m_nPowerUp, 3);
    EXPECT_FLOAT_EQ(e(10).m_afValues[2], float(CMGTimeLine::kAnchorBR));
    EXPECT_FLOAT_EQ(e(11).m_afValues[0], 3.0f);
    EXPECT_FLOAT_EQ(e(11).m_afValues[1], 0.25f);
    EXPECT_EQ(e(11).m_nPowerUp, 1);
    // An enemy name nobody knows is still an event.
    EXPECT_STREQ(e(12).m_szName, "DRAGON");
}

TEST(MGTimeLineParse, WaypointAnchorsAreCappedAtTenAndAtTheTokensPresent)
{
    struct Case
    {
        const char* line;
        int anchors;  // anchors kept
        float speed;  // value 5
        float spline; // value 2
        int powerUp;
        int lastAnchor; // code of the last kept anchor, -1 when none
    };
    // The letter after the row picks the spline: C stores 0, while B and a missing letter store 1.
    // The later cases give counts that do not fit the line, to show that the count is not trusted
    // as a loop limit.
    const Case cases[] = {
        {"0 se WAYPOINT 1 C 3 TL IC BR 7 HEALTH", 3, 7.0f, 0.0f, 1, CMGTimeLine::kAnchorBR},
        {"0 se WAYPOINT 1 B 2 tl ibr 5", 2, 5.0f, 1.0f, 0, CMGTimeLine::kAnchorIBR},
        // Twelve anchors named and given: ten kept, the speed still read after the twelfth.
        {"0 se WAYPOINT 1 C 12 TL TR LT LB BL BR RT RB TC RC LC BC 8 LIFE", 10, 8.0f, 0.0f, 4,
         CMGTimeLine::kAnchorRC},
        // Five named, two present: two kept and no speed.
        {"0 se WAYPOINT 1 C 5 TL TR", 2, 0.0f, 0.0f, 0, CMGTimeLine::kAnchorTR},
        // A count far beyond the line and a negative one.
        {"0 se WAYPOINT 1 C 2000000000 TL", 1, 0.0f, 0.0f, 0, CMGTimeLine::kAnchorTL},
        {"0 se WAYPOINT 1 C -4 TL 3", 0, 0.0f, 0.0f, 0, -1},
        {"0 se WAYPOINT 1", 0, 0.0f, 1.0f, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const auto timeline = Parse(c.line);
        ASSERT_EQ(timeline->GetCount(), 1);
        const CMGTimeLineEvent& e = timeline->GetEvent(0);
        // Value 1 holds the anchors kept and not the number written: 12 becomes 10, two thousand
        // million becomes 1 and -4 becomes 0. Code that walks the anchors can use it as its limit.
        EXPECT_FLOAT_EQ(e.m_afValues[1], float(c.anchors));
        EXPECT_FLOAT_EQ(e.m_afValues[5], c.speed);
        EXPECT_FLOAT_EQ(e.m_afValues[2], c.spline);
        EXPECT_EQ(e.m_nPowerUp, c.powerUp);
        // The condition keeps the index from becoming -1 in the cases that keep no anchor.
        EXPECT_EQ(c.anchors > 0 ? e.m_aAnchors[c.anchors - 1] : -1, c.lastAnchor);
        // Slots past the kept anchors must read -1, which is no valid anchor code, so that a
        // leftover cannot pass for TL, whose code is 0.
        for (int i = c.anchors; i < CMGTimeLineEvent::kMaxAnchors; i++)
            EXPECT_EQ(e.m_aAnchors[i], -1);
    }
}

TEST(MGTimeLineParse, UnknownKeywordStopsAndKeepsWhatCameBefore)
{
    // The warning catcher has to exist before Parse runs, because the reader reports its errors
    // while it reads.
    mgobjtest::MGWarnings warnings;
    const auto timeline = Parse("1 sss 2\n# comment\n2 fly 3\n3 sss 4\n");
    EXPECT_TRUE(warnings.Holds("CMiniGame::ReadTimeLine - Error reading line 3"));
    ASSERT_EQ(timeline->GetCount(), 1);
    // The slot meant for the bad line is left as an unused one, marked fired and without a
    // keyword, so nothing half read can run later. The valid line after it is not read at all.
    EXPECT_EQ(timeline->GetEvent(1).m_bFired, 1);
    EXPECT_EQ(timeline->GetEvent(1).m_szKeyword[0], '\0');
}

TEST(MGTimeLineParse, OverlongLinesAreRefusedAndReadingGoesOn)
{
    mgobjtest::MGWarnings warnings;
    // The part before the name is 14 characters long, so with 260 more the line has 274, over the
    // limit of 255.
    const std::string longLine = "1 popup 5 1 1 " + std::string(260, 'N');
    const auto timeline = Parse("0 sss 1\n" + longLine + "\n2 sch 3\n");
    EXPECT_TRUE(warnings.Holds("Line 2 is longer than 255 characters"));
    // An overlong line costs one event and reading goes on with the next line, unlike an unknown
    // keyword, which ends the reading.
    ASSERT_EQ(timeline->GetCount(), 2);
    EXPECT_STREQ(timeline->GetEvent(1).m_szKeyword, "sch");

    // Exactly 255 characters is a line like any other; a long name is cut to 16 characters.
    std::string edge = "1 popup 5 1 1 ";
    // Fills the line up to the limit exactly: 255 less the 14 characters of the start are 241
    // letters. The name is then far longer than the 16 characters that are stored.
    edge += std::string(255 - edge.size(), 'B');
    const auto kept = Parse(edge);
    ASSERT_EQ(kept->GetCount(), 1);
    EXPECT_EQ(std::string(kept->GetEvent(0).m_szName), std::string(16, 'B'));
}

TEST(MGTimeLineParse, FourHundredEventsAtMost)
{
    std::string text;
    for (int i = 0; i < CMGTimeLine::kMaxEvents + 5; i++)
        text += std::to_string(i) + " sss 1\n";
    mgobjtest::MGWarnings warnings;
    const auto timeline = Parse(text);
    EXPECT_EQ(timeline->GetCount(), CMGTimeLine::kMaxEvents);
    // Five lines are too many but the warning comes once, so the reader gives up at the first line
    // that does not fit.
    EXPECT_EQ(warnings.Count("Too many time line events to fit in event table"), 1u);
    EXPECT_FLOAT_EQ(timeline->GetEvent(CMGTimeLine::kMaxEvents - 1).m_fTime, 399.0f);
}

TEST(MGTimeLineParse, AnchorAndPowerUpKeywords)
{
    // The order of this list is the order of the codes, since the loop compares the index with the
    // result. A new anchor has to be added here at the place of its code.
    const char* anchors[] = {"TL", "TR", "LT",  "LB",  "BL",  "BR",  "RT",  "RB",  "TC",  "RC", "LC",
                             "BC", "IC", "ITL", "ITC", "ITR", "IBL", "IBC", "IBR", "IRC", "ILC"};
    for (int code = 0; code < 21; code++)
        EXPECT_EQ(CMGTimeLine::ParseAnchor(anchors[code]), code) << anchors[code];
    EXPECT_EQ(CMGTimeLine::ParseAnchor("ilc"), CMGTimeLine::kAnchorILC);
    EXPECT_EQ(CMGTimeLine::ParseAnchor("TOP"), -1);
    EXPECT_EQ(CMGTimeLine::ParseAnchor(""), -1);
    // An unknown power-up word gives 0, the same as the word for none, while an unknown anchor
    // gives -1. The whole word has to match: LIVES does not count as LIFE.
    EXPECT_EQ(CMGTimeLine::ParsePowerUp("nopowerup"), 0);
    EXPECT_EQ(CMGTimeLine::ParsePowerUp("Health"), 1);
    EXPECT_EQ(CMGTimeLine::ParsePowerUp("WEAPON"), 2);
    EXPECT_EQ(CMGTimeLine::ParsePowerUp("bomb"), 3);
    EXPECT_EQ(CMGTimeLine::ParsePowerUp("LIFE"), 4);
    EXPECT_EQ(CMGTimeLine::ParsePowerUp("LIVES"), 0);
}

} // namespace

// ---- Running the timeline in a mission ---------------------------------------------------------------

namespace
{

using mgenemytest::BoxCamera;
using mgenemytest::MissionKit;

void Load(CMiniGame& game, const std::string& text)
{
    // Init clears the events, the clock and the cursor of an earlier text. Tests that load several
    // timelines into one game need each of them to start from time 0.
    game.GetTimeLine().Init();
    game.ReadTimeLineEvents(text.data(), int32_t(text.size()));
}

TEST(MGTimeLineRun, OneEventPerFrameInFileOrderAsTheClockPassesIt)
{
    MissionKit kit;
    CMiniGame& game = kit.Game();
    // The events come in pairs with equal times, so a run that fired everything due at once would
    // show up at the first check.
    Load(game, "0 sss 4\n0 sch 9\n1.0 sfph 3\n1.0 se DRAGON 1\n");
    CMGTimeLine& timeline = game.GetTimeLine();

    // Two events at the same time fire on two successive frames.
    timeline.Run(0.1f);
    // Both events at time 0 are due after this frame, but the camera target is still 0: just the
    // first one in the text has fired.
    EXPECT_FLOAT_EQ(game.m_fScrollSpeedTarget, 4.0f);
    EXPECT_FLOAT_EQ(game.m_fCameraHeightTarget, 0.0f);
    timeline.Run(0.1f);
    EXPECT_FLOAT_EQ(game.m_fCameraHeightTarget, 9.0f);
    // The next one waits for its time.
    for (int frame = 0; frame < 7; frame++)
        timeline.Run(0.1f);
    // Nine frames of 0.1 s bring the clock to 0.9, short of 1.0. The next step of 0.15 takes it to
    // 1.05, clear of any rounding at the limit.
    EXPECT_FLOAT_EQ(game.m_fFlightHeightTarget, 0.0f);
    timeline.Run(0.15f);
    EXPECT_FLOAT_EQ(game.m_fFlightHeightTarget, 3.0f);
    // An enemy nobody knows fires, does nothing and still counts toward the end.
    EXPECT_FALSE(timeline.IsExhausted());
    // No time passes in this call. The last event was already due and was just waiting for a frame
    // of its own.
    timeline.Run(0.0f);
    EXPECT_TRUE(timeline.IsExhausted());
    EXPECT_EQ(timeline.GetCursor(), 4);
}

TEST(MGTimeLineRun, ASpeedChangeRisesTenUnitsPerSecondSquaredThenTakesTheTarget)
{
    MissionKit kit;
    CMiniGame& game = kit.Game();
    // Speed and target start equal, so the change seen below comes from the event and not from a
    // difference left over at the start.
    game.m_fScrollSpeed = 1.0f;
    game.m_fScrollSpeedTarget = 1.0f;
    Load(game, "0 sss 4\n");
    // Frames of 0.05 s: +0.5 each while more than 1 below the target, then the target itself.
    const float expected[] = {1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 4.0f};
    // Ten units per second squared for 0.05 s add 0.5 a frame. From 1 the speed reaches 3 after
    // four frames. It is then no longer more than 1 below the target, and the fifth frame sets it
    // to 4. The event acts in the frame in which it fires.
    for (float speed : expected)
    {
        game.Update(0.05f);
        EXPECT_FLOAT_EQ(game.GetScrollSpeed(), speed);
    }
}

TEST(MGTimeLineRun, EndOfLevelSetsTheEndingAndAMissingTextLeavesNoEvents)
{
    MissionKit kit;
    CMiniGame& game = kit.Game();
    // Boss music nests; a stop without a start takes the depth below 0.
    Load(game, "0 ebm 1\n0 ebm 0\n0 ebm 0\n");
    // Each call with zero time fires one of the three events. The depth is a plain counter without
    // a lower limit, so the second stop leads to -1.
    for (int expected : {1, 0, -1})
    {
        game.GetTimeLine().Run(0.0f);
        EXPECT_EQ(game.m_nMusicOverrideDepth, expected);
    }

    Load(game, "2 eol\n");
    // The first second leaves the clock at 1.0, before the event. The next one brings it to
    // exactly 2.0, and reaching the time is enough to fire.
    game.GetTimeLine().Run(1.0f);
    EXPECT_FALSE(game.IsEnding());
    game.GetTimeLine().Run(1.0f);
    EXPECT_TRUE(game.IsEnding());

    game.GetTimeLine().Init();
    mgobjtest::MGWarnings warnings;
    game.ReadTimeLine(CResRef("mg_nosuchline"));
    EXPECT_TRUE(warnings.Holds("CMiniGame::ReadTimeLine - Could not find TimeLine file"));
    // A timeline without events counts as exhausted at once, so anything waiting for its end does
    // not wait forever when the text is missing.
    EXPECT_TRUE(game.GetTimeLine().IsExhausted());
    EXPECT_EQ(game.GetTimeLine().GetCount(), 0);
}

// A talk table that notes the gender each fetch is made with and keeps a voice-over number with every
// string.
class NotingTalkTable : public CQorTlkTable
{
public:
    bool Fetch(int32_t strRef, CQorTlkResult& result, int, int) override
    {
        // The gender is noted at the moment of the fetch, since the caller is expected to change
        // it before the call and put it back afterwards. A look at the end could not tell that.
        fetchedWithGender.push_back(GetGender());
        result.m_sText = "Skimmers over the marsh!";
        // The value follows from the string number and is not 0, so every fetched string appears
        // to have a voice-over.
        result.m_nEntryValue = strRef + 1;
        return true;
    }
    std::vector<int> fetchedWithGender;
};

TEST(MGTimeLineRun, PopupVoiceOverReadsTheFirstTableAndPutsTheGenderBack)
{
    MissionKit kit;
    NotingTalkTable table;
    CQorBase base(&table);
    // The global is pointed at objects on this function's stack, so the old value is saved here
    // and put back before the checks, ahead of the end of those objects.
    CQorBase* previous = g_pQorBase;
    g_pQorBase = &base;
    // The gender starts at 1 because the voice-over is read with 0. Starting with 0 would hide a
    // missing switch or a missing return.
    table.SetGender(1);

    Load(kit.Game(),
         "0 popup 4000 2.0 0.5 NONBLOCKING\n0 popup 4001 2.0 0.5 BLOCKING\n0 popupX 4002 1 1 OTHER\n");
    for (int frame = 0; frame < 3; frame++)
        kit.Game().GetTimeLine().Run(0.1f);
    g_pQorBase = previous;

    // Both display modes play the voice-over from the first (male) table; another mode does nothing.
    EXPECT_EQ(table.fetchedWithGender, (std::vector<int>{0, 0}));
    EXPECT_EQ(table.GetGender(), 1);
    EXPECT_TRUE(kit.Game().GetTimeLine().IsExhausted());
}

TEST(MGTimeLineAnchors, AnchorsLieOnTheSidesAndInsideTheView)
{
    MissionKit kit;
    // A flight height other than 0 shows that the anchors lie on the flight plane, as the z of 2
    // checked for each case, and not on the ground.
    kit.Game().m_fFlightHeight = 2.0f;
    // The box camera sees from its own y upward, so y 100 is the bottom edge of the view and the
    // top lies the box's depth above it.
    kit.CameraBox().SetPosition(Vector{0.0f, 100.0f, 30.0f});
    const CMGTimeLine& timeline = kit.Game().GetTimeLine();
    const float w = BoxCamera::kHalfWidth;
    const float bottom = 100.0f;
    const float top = 100.0f + BoxCamera::kDepth;
    const float ys[3] = {bottom + 0.25f * (top - bottom), bottom + 0.5f * (top - bottom),
                         bottom + 0.75f * (top - bottom)};
    // The view is two half widths wide, so moving half of one in from a side gives its quarter
    // point. The three x values thus lie at 25, 50 and 75 % of the width, like the three y values
    // on the sides.
    const float xs[3] = {-w + 0.5f * w, 0.0f, w - 0.5f * w};
    struct Case
    {
        int32_t anchor;
        float x;
        float y;
    };
    const Case cases[] = {
        {CMGTimeLine::kAnchorTL, xs[0], top},
        {CMGTimeLine::kAnchorTC, xs[1], top},
        {CMGTimeLine::kAnchorTR, xs[2], top},
        {CMGTimeLine::kAnchorBL, xs[0], bottom},
        {CMGTimeLine::kAnchorBC, xs[1], bottom},
        {CMGTimeLine::kAnchorBR, xs[2], bottom},
        {CMGTimeLine::kAnchorLB, -w, ys[0]},
        {CMGTimeLine::kAnchorLC, -w, ys[1]},
        {CMGTimeLine::kAnchorLT, -w, ys[2]},
        {CMGTimeLine::kAnchorRB, w, ys[0]},
        {CMGTimeLine::kAnchorRC, w, ys[1]},
        {CMGTimeLine::kAnchorRT, w, ys[2]},
        {CMGTimeLine::kAnchorITL, xs[0], ys[2]},
        {CMGTimeLine::kAnchorITC, xs[1], ys[2]},
        {CMGTimeLine::kAnchorITR, xs[2], ys[2]},
        {CMGTimeLine::kAnchorILC, xs[0], ys[1]},
        {CMGTimeLine::kAnchorIC, xs[1], ys[1]},
        {CMGTimeLine::kAnchorIRC, xs[2], ys[1]},
        {CMGTimeLine::kAnchorIBL, xs[0], ys[0]},
        {CMGTimeLine::kAnchorIBC, xs[1], ys[0]},
        {CMGTimeLine::kAnchorIBR, xs[2], ys[0]},
        // Codes outside the table give the origin at flight height.
        {21, 0.0f, 0.0f},
        {-1, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        Vector point;
        timeline.GetAnchorPoint(&point, c.anchor, 0.0f);
        EXPECT_NEAR(point.x, c.x, 1e-4f);
        EXPECT_NEAR(point.y, c.y, 1e-4f);
        EXPECT_FLOAT_EQ(point.z, 2.0f);
    }

    // A margin moves the sides out: the ship's entry point lies below the view by its radius.
    Vector entry;
    // The bottom edge moves down by the margin, from 100 to 97. The ship passes its radius here so
    // that the whole of it starts outside the view.
    timeline.GetAnchorPoint(&entry, CMGTimeLine::kAnchorBC, 3.0f);
    EXPECT_NEAR(entry.y, bottom - 3.0f, 1e-4f);
    Vector edge;
    // The fraction runs from the left corner to the right one: 0.1 of the full width of two half
    // widths puts x at -0.8 of a half width.
    timeline.GetTopEdgePoint(&edge, 0.1f, 0.0f);
    EXPECT_NEAR(edge.x, -w + 0.1f * 2.0f * w, 1e-4f);
    EXPECT_NEAR(edge.y, top, 1e-4f);
}

} // namespace

namespace
{

// The sample mission's timelines, one per difficulty, read whole: kamikazes, a path flyer, a turret, a
// pop-up and two power-ups each.
TEST(MGTimeLineParse, TheSampleTimelinesReadToTheirEnd)
{
    for (int difficulty = 0; difficulty <= 2; difficulty++)
    {
        const std::string path =
            vesktest::ContentDir() + "/minigame/mg_marsh" + std::to_string(difficulty) + ".txt";
        SCOPED_TRACE(path);
        // Binary mode hands the line ends to the reader as they stand in the file, without the
        // translation some platforms make in text mode.
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file.good());
        std::stringstream buffer;
        buffer << file.rdbuf();
        const std::string text = buffer.str();
        int lines = 0;
        std::istringstream reader(text);
        // Counts the lines that should make an event. The count is compared with the events read,
        // so a keyword that stopped the reading halfway would leave the timeline short.
        for (std::string line; std::getline(reader, line);)
            lines += !line.empty() && line[0] != '#';

        const auto timeline = Parse(text);
        // This is an assertion because the counts below say little about a timeline that was cut
        // short.
        ASSERT_EQ(timeline->GetCount(), lines);
        int kamikazes = 0, flyers = 0, turrets = 0, popups = 0, powerUps = 0;
        for (int i = 0; i < timeline->GetCount(); i++)
        {
            const CMGTimeLineEvent& e = timeline->GetEvent(i);
            const std::string name = e.m_szName;
            kamikazes += name == "KAMIKAZE";
            // A path needs at least two anchors to lead anywhere, so a flyer with fewer is not
            // counted.
            flyers += name == "WAYPOINT" && e.m_afValues[1] >= 2.0f;
            turrets += name == "TURRET";
            popups += std::string(e.m_szKeyword) == "popup";
            // A misspelt power-up still makes an event, but with kind 0. Testing the kind keeps
            // such a line from being counted.
            powerUps += std::string(e.m_szKeyword) == "spu" && e.m_nPowerUp != 0;
        }
        EXPECT_GE(kamikazes, 2);
        EXPECT_GE(flyers, 1);
        EXPECT_EQ(turrets, 1);
        EXPECT_GE(popups, 1);
        EXPECT_EQ(powerUps, 2);
    }
}

} // namespace

// ---- Events that release objects and show pop-ups ---------------------------------------------------

namespace
{

using mgobjtest::MGServedModels;

TEST(MGTimeLineRun, SpawnEventsReleaseTheirObjectsWhereTheirAnchorsLie)
{
    MGServedModels models;
    // The models must be served before the events run, since each spawn takes its model by name.
    // The power-up's model is named by no table in this test, so it is listed here under the name
    // the health pick-up uses.
    for (const char* name : {"mgt_enemy", "mgt_mine", "MG_PUHealth"})
        models.Add(MGServedModels::Ball(name, 0.5f, {}, {{"pause", 1.0f}}));
    MissionKit kit;
    CMiniGame& game = kit.Game();
    // The kit hands back the rows to be filled in. There is one row, so 0 is the single valid
    // number, which the last event uses to ask for a missing row 9.
    CMGEnemyParams* rows = kit.SetEnemies(1);
    rows[0].m_sModelName = "mgt_enemy";
    rows[0].m_nHitPoints = 10;
    CMGWeaponParams* weapons = kit.SetWeapons(1);
    weapons[0].m_sModelName = "mgt_mine";
    weapons[0].m_nKind = kMGWeaponMine;
    weapons[0].m_nHitPoints = 5;
    Load(game, "0 se KAMIKAZE 0 ITR 1 5 HEALTH\n"
               "0 se WAYPOINT 0 B 3 LC IC RC 10\n"
               "0 se TURRET 0 4 30 1 90\n"
               "0 se ENDBOSS 0 TC IC 5\n"
               "0 se MINE 0 0.25\n"
               "0 spu 0.75 HEALTH\n"
               "0 spu 0.5 SPARKLES\n"
               "0 se KAMIKAZE 9 TL 1 5\n");
    // One event fires per frame, so the eight events need eight calls however short the frames
    // are.
    for (int frame = 0; frame < 8; frame++)
        game.GetTimeLine().Run(0.01f);
    EXPECT_TRUE(game.GetTimeLine().IsExhausted());

    CMGObjManager& manager = kit.Manager();
    const CMGKamikaze& kamikaze = manager.m_aKamikazes[0];
    ASSERT_TRUE(kamikaze.IsLive());
    // The box view here reaches from -20 to 20 in x and from 0 to 40 in y. ITR lies at three
    // quarters of both, which is 10 and 30.
    EXPECT_EQ(kamikaze.GetPosition(), (Vector{10, 30, 0}));
    EXPECT_EQ(kamikaze.m_nPowerUp, 1);
    EXPECT_FLOAT_EQ(kamikaze.m_fSpeed, 5.0f);
    EXPECT_FLOAT_EQ(kamikaze.m_fLingerTime, CMGTimeLine::kKamikazeLingerTime);
    // A row the table does not hold spawns nothing.
    EXPECT_FALSE(manager.m_aKamikazes[1].IsLive());

    const CMGWaypointEnemy& flyer = manager.m_aWaypointEnemies[0];
    ASSERT_TRUE(flyer.IsLive());
    // The letter B in the event arrives as type 1 on the flyer's spline.
    EXPECT_EQ(flyer.m_Spline.m_nType, 1);
    // Three anchors were named and the spline holds five points, so two are added when the path is
    // built. Code that reads the points must not take them for the anchors one to one.
    EXPECT_EQ(flyer.m_Spline.m_nPointCount, 5);

    const CMGTurret& turret = manager.m_aTurrets[0];
    ASSERT_TRUE(turret.IsLive());
    // The turret takes its numbers as world coordinates, including the height, and no anchor or
    // flight height is applied.
    EXPECT_EQ(turret.GetPosition(), (Vector{4, 30, 1}));
    EXPECT_FLOAT_EQ(turret.m_fHeading, 90.0f);

    const CMGEndBoss& boss = manager.m_aEndBosses[0];
    ASSERT_TRUE(boss.IsLive());
    // The second anchor is where the boss takes its station: IC is the middle of the view, 0 and
    // 20. The first one, TC, is where it enters.
    EXPECT_EQ(boss.m_vStationPoint, (Vector{0, 20, 0}));

    const CMGMine& mine = manager.m_aMines[0];
    ASSERT_TRUE(mine.IsLive());
    // A quarter of the way along the top edge is -20 plus 0.25 times 40, which is -10, at the top
    // y of 40.
    EXPECT_EQ(mine.GetPosition(), (Vector{-10, 40, 0}));
    EXPECT_EQ(mine.GetTeam(), CMGObject::kTeamHostile);
    EXPECT_EQ(mine.GetTag(), 1);

    // One power-up at three quarters along the top; the unknown kind places nothing.
    EXPECT_TRUE(manager.m_aPowerUps[0].IsLive());
    EXPECT_EQ(manager.m_aPowerUps[0].GetPosition(), (Vector{10, 40, 0}));
    EXPECT_FALSE(manager.m_aPowerUps[1].IsLive());
}

// Fixture that gives the timeline a real panel manager with the banner and the confirmation box.
// The hub points to the fixture's own manager, so TearDown clears it before the member is
// destroyed.
class MGTimeLinePopupTest : public guitest::GuiTest
{
protected:
    void SetUp() override
    {
        using namespace guitest;
        GuiTest::SetUp();
        RegisterGamePanels();
        PutLabels("areatrans", {120, 40, 400, 30}, {{"LabelAreaTrans", {0, 0, 400, 30}}});
        PutLayout("kyv_confirmation",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, {100, 100, 440, 200});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      AddControl(gff, list, "LabelConfirmation", 0, {10, 10, 420, 120});
                      AddControl(gff, list, "ButtonOk", 1, {10, 150, 200, 30});
                      AddControl(gff, list, "ButtonCancel", 2, {230, 150, 200, 30});
                  });
        GameObjectServices::Hub().m_pGuiManager = &m_gui;
        m_talk.m_texts = {{4000, "Skimmers over the fen!"},
                          {4001, "Hold fire."},
                          {CMiniGame::kSuccessStrRef, "The fen is clear."}};
    }
    void TearDown() override
    {
        GameObjectServices::Hub().m_pGuiManager = nullptr;
        GuiTest::TearDown();
    }

    CGuiPanelManager m_gui;
};

TEST_F(MGTimeLinePopupTest, PopupsShowTheBannerOrAPausingBoxAndTheSuccessLineEndsEverything)
{
    MGServedModels models;
    models.Add(MGServedModels::Ball("mgt_enemy", 0.5f, {}, {{"pause", 1.0f}}));
    MissionKit kit;
    CMiniGame& game = kit.Game();
    CMGEnemyParams* rows = kit.SetEnemies(1);
    rows[0].m_sModelName = "mgt_enemy";
    rows[0].m_nHitPoints = 10;
    Load(game, "0 popup 4000 3.5 0.6 NONBLOCKING\n0 popup 4001 0 0.8 BLOCKING\n");

    // Each pop-up has a frame to itself, so the banner can be examined before the blocking box
    // appears.
    game.GetTimeLine().Run(0.1f);
    auto* banner = m_gui.GetPanelAs<CPanelAreaTransition>(kPanelAreaTransition);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->GetLabel().GetText().GetProps().m_nStrRef, 4000);
    EXPECT_FLOAT_EQ(banner->m_fAutoCloseTime, 3.5f);
    EXPECT_FLOAT_EQ(banner->GetAlpha(), 0.6f);
    // Fitted to its text: the label sits the margin (border + 5) inside the panel.
    const int32_t margin = banner->GetLabel().GetBorder().GetProps().GetDimension() + 5;
    EXPECT_EQ(banner->GetLabel().GetExtent().left, margin);
    // The height of the label and the margin above and below it give the height of the panel, so
    // the panel was sized after the text was laid out.
    EXPECT_EQ(banner->GetLabel().GetExtent().height + 2 * margin, banner->GetExtent().height);

    game.GetTimeLine().Run(0.1f);
    auto* box = m_gui.GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), 4001);
    // The box only tells the player something, so it shows one button and holds the game until it
    // is closed.
    EXPECT_EQ(box->GetSingleButton(), 1);
    EXPECT_TRUE(box->HoldsGamePause());
    EXPECT_FLOAT_EQ(box->GetAlpha(), 0.8f);
    // The box holds the game pause, so it is removed before the next timeline runs.
    m_gui.DeletePanel(kPanelConfirmation);

    // The success line destroys every enemy and shot and restarts the slow motion.
    CMGKamikaze* kamikaze = kit.Manager().SpawnKamikaze(0, Vector{0, 20, 0}, 4.0f, 1.0f, 2.0f, 10.0f, 0);
    ASSERT_NE(kamikaze, nullptr);
    kamikaze->m_fRadius = 0.5f;
    // The number in the text must be the same as kSuccessStrRef, which the last check confirms. If
    // the constant changes, this line has to change with it.
    Load(game, "0 popup 119434 5 0.5 NONBLOCKING\n");
    game.GetTimeLine().Run(0.1f);
    // The one event has three effects: the enemy is gone, the slow motion is on, and the banner
    // shows the line like any other pop-up.
    EXPECT_FALSE(kamikaze->IsLive());
    EXPECT_TRUE(game.IsSlowMotionOn());
    EXPECT_EQ(m_gui.GetPanelAs<CPanelAreaTransition>(kPanelAreaTransition)
                  ->GetLabel()
                  .GetText()
                  .GetProps()
                  .m_nStrRef,
              CMiniGame::kSuccessStrRef);
}

} // namespace
