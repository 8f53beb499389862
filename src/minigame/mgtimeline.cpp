/*
 * Turns a mission's timeline text into a fixed table of timed events and plays them back while the
 * mission runs. ReadResource fetches the text, ReadEvents cuts it into lines and tokens, and
 * ParseLine fills an event's value slots according to its keyword. Run advances the clock and
 * hands the event at the cursor to FireEvent, which changes the mission directly or passes on to
 * FirePopup or FireSpawn. The slots are plain floats, so ParseLine and the firing methods must
 * agree on what each index holds. Positions given as anchors or edge fractions are resolved
 * against the view planes only when the event fires.
 */
#include "minigame/mgtimeline.h"

#include "base/geometry.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorstring.h"
#include "base/qortlktable.h"
#include "base/resref.h"
#include "gui/guilabel.h"
#include "gui/guipanelmanager.h"
#include "gui/panelareatransition.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "minigame/mgobjmanager.h"
#include "minigame/mgpowerup.h"
#include "minigame/mgship.h"
#include "minigame/minigame.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "sound/qorsound.h"
#include "world/room.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Timeline texts are text resources.
constexpr uint16_t kMGTimeLineResourceType = 10;

// A row of the two keyword tables below. The code is stored beside the word, so rows may stand in
// any order.
struct MGKeywordCode
{
    const char* keyword;
    int32_t code;
};

// The codes found here later index kMGAnchorPlaces, so a new anchor needs a row in both tables.
constexpr MGKeywordCode kMGAnchorCodes[] = {
    {"TL", CMGTimeLine::kAnchorTL},   {"TR", CMGTimeLine::kAnchorTR},   {"LT", CMGTimeLine::kAnchorLT},
    {"LB", CMGTimeLine::kAnchorLB},   {"BL", CMGTimeLine::kAnchorBL},   {"BR", CMGTimeLine::kAnchorBR},
    {"RT", CMGTimeLine::kAnchorRT},   {"RB", CMGTimeLine::kAnchorRB},   {"TC", CMGTimeLine::kAnchorTC},
    {"RC", CMGTimeLine::kAnchorRC},   {"LC", CMGTimeLine::kAnchorLC},   {"BC", CMGTimeLine::kAnchorBC},
    {"IC", CMGTimeLine::kAnchorIC},   {"ITL", CMGTimeLine::kAnchorITL}, {"ITC", CMGTimeLine::kAnchorITC},
    {"ITR", CMGTimeLine::kAnchorITR}, {"IBL", CMGTimeLine::kAnchorIBL}, {"IBC", CMGTimeLine::kAnchorIBC},
    {"IBR", CMGTimeLine::kAnchorIBR}, {"IRC", CMGTimeLine::kAnchorIRC}, {"ILC", CMGTimeLine::kAnchorILC},
};

// NOPOWERUP shares the code 0 that ParsePowerUp returns for an unknown word, so both mean that
// nothing is dropped or chosen.
constexpr MGKeywordCode kMGPowerUpKinds[] = {
    {"NOPOWERUP", 0}, {"HEALTH", 1}, {"WEAPON", 2}, {"LIFE", 4}, {"BOMB", 3},
};

// Copies at most `length` characters of `text` and terminates the copy (`out` holds length + 1).
void MGTimeLineCopy(char* out, const char* text, size_t length)
{
    // The length is tested before the character is read, so n ends at `length` at most and the
    // terminator still fits. With length 3, "ABCDE" becomes "ABC".
    size_t n = 0;
    while (n < length && text[n] != '\0')
    {
        out[n] = text[n];
        n++;
    }
    out[n] = '\0';
}

// Case is ignored, so the timeline text may write "SSS" or "sss", "tl" or "TL".
bool MGTimeLineSameWord(const char* a, const char* b)
{
    return crt::stricmp(a, b) == 0;
}

float MGTimeLineFloat(const char* token)
{
    return float(crt::atof(token));
}

} // namespace

// ---- CMGTimeLineEvent ---------------------------------------------------------------------------------

void CMGTimeLineEvent::Clear()
{
    // An empty slot counts as already fired, which keeps Run from firing it. ReadEvents sets the
    // flag to 0 once it starts filling the slot.
    m_bFired = 1;
    m_fTime = 0.0f;
    m_nPowerUp = 0;
    std::memset(m_szKeyword, 0, sizeof(m_szKeyword));
    std::memset(m_szName, 0, sizeof(m_szName));
    // -1 is also what ParseAnchor gives for an unknown word; 0 would not do as the empty value if
    // it is a real anchor code.
    for (int32_t& anchor : m_aAnchors)
        anchor = -1;
    for (float& value : m_afValues)
        value = 0.0f;
}

// ---- CMGTimeLine ---------------------------------------------------------------------------------------

CMGTimeLine::CMGTimeLine()
{
    Init();
}

// Back to an empty timeline at time zero. Reading a text does not do this by itself: ReadEvents
// appends and leaves the clock and the cursor alone.
void CMGTimeLine::Init()
{
    m_fTime = 0.0f;
    m_nCursor = 0;
    m_nCount = 0;
    for (CMGTimeLineEvent& event : m_aEvents)
        event.Clear();
}

// Searches the table from the top and gives -1 for null, empty or unknown words. GetAnchorPoint
// accepts that -1 and answers with its fallback point, so a misspelt anchor does not stop the line
// from being read.
int32_t CMGTimeLine::ParseAnchor(const char* keyword)
{
    if (keyword == nullptr)
        return -1;
    for (const MGKeywordCode& entry : kMGAnchorCodes)
        if (MGTimeLineSameWord(keyword, entry.keyword))
            return entry.code;
    return -1;
}

// Null, empty and unknown words all give 0, the same as NOPOWERUP, so a missing token needs no
// special case in the callers.
int32_t CMGTimeLine::ParsePowerUp(const char* keyword)
{
    if (keyword == nullptr)
        return 0;
    for (const MGKeywordCode& entry : kMGPowerUpKinds)
        if (MGTimeLineSameWord(keyword, entry.keyword))
            return entry.code;
    return 0;
}

// Appends the events of `text` after those already in the table and returns the new total, not the
// number added. The text needs no terminator because `size` bounds each read. Events keep the
// order of the lines and are not sorted by time, which matters to Run.
int32_t CMGTimeLine::ReadEvents(const char* text, size_t size)
{
    // One line with its terminator, cut into tokens in place.
    char line[kMaxLineLength + 1];
    char* tokens[kMaxTokens];
    static const char kEmpty[] = "";

    // Counting goes on in a local and is stored once after the loop, so each way out of the loop
    // keeps the events read up to then.
    int32_t count = m_nCount;
    int32_t lineNumber = 0;
    size_t pos = 0;
    while (pos < size)
    {
        // A line ends at a line feed or a carriage return; one more of either right after it belongs to
        // the same end. The last line needs no end.
        const size_t start = pos;
        // Stops at the line end or at the end of the text, so `length` leaves the end characters
        // out.
        while (pos < size && text[pos] != '\n' && text[pos] != '\r')
            pos++;
        const size_t length = pos - start;
        if (pos < size)
        {
            pos++;
            if (pos < size && (text[pos] == '\n' || text[pos] == '\r'))
                pos++;
        }
        lineNumber++;

        // Tested before the line is looked at, so with a full table any further line, even a
        // remark, ends the reading with this warning.
        if (count >= kMaxEvents)
        {
            QOR_WARNING("Too many time line events to fit in event table");
            break;
        }
        // A line of exactly kMaxLineLength characters still fits, since the buffer has one more
        // place for the terminator. `pos` already stands behind the line end, so skipping with
        // `continue` cannot loop on the same line.
        if (length > size_t(kMaxLineLength))
        {
            QOR_WARNING_F("CMiniGame::ReadTimeLine - Line %d is longer than %d characters and was skipped",
                          lineNumber, kMaxLineLength);
            continue;
        }
        std::memcpy(line, text + start, length);
        line[length] = '\0';

        // Tokens are pointers into `line`, valid only until the next line is copied over it. "12.5
        // sss 30" gives the three tokens "12.5", "sss" and "30"; text beyond kMaxTokens tokens is
        // ignored.
        int32_t tokenCount = 0;
        char* cursor = line;
        while (tokenCount < kMaxTokens)
        {
            // Skipping the whole run of blanks means that several spaces or tabs separate like one
            // and no empty token arises between them.
            while (*cursor == ' ' || *cursor == '\t')
                cursor++;
            if (*cursor == '\0')
                break;
            tokens[tokenCount++] = cursor;
            while (*cursor != '\0' && *cursor != ' ' && *cursor != '\t')
                cursor++;
            // Steps on only when a separator was overwritten. At the end of the line the cursor
            // must stay on the terminator, or the next round would read beyond the text.
            if (*cursor != '\0')
                *cursor++ = '\0';
        }
        // A line needs at least a time and a keyword. The count is tested first, so tokens[0] is
        // read only when it was set. A '#' marks a remark only at the start of the first token.
        if (tokenCount < 2 || tokens[0][0] == '#')
            continue;
        // Later fields read missing tokens as empty texts (numbers 0, no anchor, no power-up).
        for (int32_t t = tokenCount; t < kMaxTokens; t++)
            tokens[t] = const_cast<char*>(kEmpty);

        // The event is built in the first free slot, but the slot joins the table only when
        // `count` is raised after a successful parse.
        CMGTimeLineEvent& event = m_aEvents[count];
        event.Clear();
        event.m_fTime = MGTimeLineFloat(tokens[0]);
        // A longer keyword is cut to the size of the field, and ParseLine compares the cut copy,
        // not the token.
        MGTimeLineCopy(event.m_szKeyword, tokens[1], size_t(CMGTimeLineEvent::kKeywordSize - 1));
        event.m_bFired = 0;
        // A line that cannot be parsed ends the reading rather than being skipped: its slot is
        // emptied again, the events before it stay, and the lines after it are not read.
        if (!ParseLine(event, tokens, tokenCount))
        {
            event.Clear();
            QOR_WARNING_F("CMiniGame::ReadTimeLine - Error reading line %d", lineNumber);
            break;
        }
        count++;
    }
    m_nCount = count;
    return count;
}

// Fills the slots of an event whose keyword is already copied in; tokens[0] and tokens[1] are the
// time and that keyword, so fields start at tokens[2]. Returns false only for an unknown keyword.
// Missing fields are accepted, because ReadEvents has pointed the unused tokens at an empty text.
bool CMGTimeLine::ParseLine(CMGTimeLineEvent& event, char* const* tokens, int32_t count)
{
    const char* keyword = event.m_szKeyword;
    float* values = event.m_afValues;
    if (MGTimeLineSameWord(keyword, "sss") || MGTimeLineSameWord(keyword, "sch") ||
        MGTimeLineSameWord(keyword, "sfph") || MGTimeLineSameWord(keyword, "ebm"))
    {
        // These four keywords carry a single number, which FireEvent takes from slot 0.
        values[0] = MGTimeLineFloat(tokens[2]);
        return true;
    }
    if (MGTimeLineSameWord(keyword, "eol"))
        return true;
    if (MGTimeLineSameWord(keyword, "popup"))
    {
        // Slots 0 to 2 are the text number, the seconds until the banner closes and the alpha. The
        // name field holds the mode word that FirePopup tests.
        values[0] = MGTimeLineFloat(tokens[2]);
        values[1] = MGTimeLineFloat(tokens[3]);
        values[2] = MGTimeLineFloat(tokens[4]);
        MGTimeLineCopy(event.m_szName, tokens[5], size_t(CMGTimeLineEvent::kNameSize - 1));
        return true;
    }
    if (MGTimeLineSameWord(keyword, "spu"))
    {
        // The fraction along the top edge goes into slot 1, not 0, and FireEvent reads it from
        // there.
        values[1] = MGTimeLineFloat(tokens[2]);
        event.m_nPowerUp = ParsePowerUp(tokens[3]);
        return true;
    }
    if (!MGTimeLineSameWord(keyword, "se"))
        return false;

    // An enemy line begins with the enemy's name and its row; what follows depends on the name.
    MGTimeLineCopy(event.m_szName, tokens[2], size_t(CMGTimeLineEvent::kNameSize - 1));
    values[0] = MGTimeLineFloat(tokens[3]);
    const char* name = event.m_szName;
    if (MGTimeLineSameWord(name, "KAMIKAZE") || MGTimeLineSameWord(name, "ENDBOSS") ||
        MGTimeLineSameWord(name, "SPIRITBOSS"))
    {
        // The kamikaze's anchor, turn and speed; a boss's start anchor, station anchor and speed.
        const bool kamikaze = MGTimeLineSameWord(name, "KAMIKAZE");
        // Anchor codes are kept as floats among the other values. Small whole numbers and -1
        // survive this exactly, and FireSpawn turns them back into integers.
        values[1] = float(ParseAnchor(tokens[4]));
        values[2] = kamikaze ? MGTimeLineFloat(tokens[5]) : float(ParseAnchor(tokens[5]));
        values[3] = MGTimeLineFloat(tokens[6]);
        if (count > 7)
            event.m_nPowerUp = ParsePowerUp(tokens[7]);
    }
    else if (MGTimeLineSameWord(name, "WAYPOINT"))
    {
        // Only "C" gives 0; any other word, or none, gives 1.
        values[2] = MGTimeLineSameWord(tokens[4], "C") ? 0.0f : 1.0f;
        // The line names its anchor count; the speed and power-up follow that many anchors. Only the
        // anchors the line really holds are kept, and at most ten of them.
        int32_t declared = crt::atoi(tokens[5]);
        // `declared` tells where the fields behind the anchors lie, while `anchors` below is how
        // many are kept. "10 se WAYPOINT 3 C 2 TL BR 40 HEALTH" has ten tokens: declared is 2, the
        // anchors are tokens 6 and 7, the speed 40 is token 8 and the power-up is token 9.
        if (declared < 0)
            declared = 0;
        // Limiting the number to the token count keeps the index sums below small, however large
        // the number in the text is.
        if (declared > count)
            declared = count;
        int32_t anchors = declared;
        // Tokens 0 to 5 come before the anchors, so at most count - 6 can be there. With 8 tokens
        // and 5 declared, two are kept.
        if (anchors > count - 6)
            anchors = count - 6 > 0 ? count - 6 : 0;
        if (anchors > CMGTimeLineEvent::kMaxAnchors)
            anchors = CMGTimeLineEvent::kMaxAnchors;
        for (int32_t i = 0; i < anchors; i++)
            event.m_aAnchors[i] = ParseAnchor(tokens[6 + i]);
        values[1] = float(anchors);
        // The speed's place follows the declared number even when fewer anchors were kept. The
        // index can pass the end of the token array, hence the test.
        values[5] = 6 + declared < kMaxTokens ? MGTimeLineFloat(tokens[6 + declared]) : 0.0f;
        // `count` is at most kMaxTokens, so this test also keeps the index inside the array.
        if (count > 7 + declared)
            event.m_nPowerUp = ParsePowerUp(tokens[7 + declared]);
    }
    else if (MGTimeLineSameWord(name, "TURRET"))
    {
        // Slots 1 to 3 are x, y and z of a fixed position, so a turret does not depend on the view
        // as the other enemies do.
        values[1] = MGTimeLineFloat(tokens[4]);
        values[2] = MGTimeLineFloat(tokens[5]);
        values[3] = MGTimeLineFloat(tokens[6]);
        values[4] = MGTimeLineFloat(tokens[7]);
    }
    else if (MGTimeLineSameWord(name, "MINE"))
    {
        values[1] = MGTimeLineFloat(tokens[4]);
        if (count > 5)
            event.m_nPowerUp = ParsePowerUp(tokens[5]);
    }
    // Any other enemy name is an event that fires and does nothing.
    return true;
}

// Fires at most one event a call, and only the one at the cursor. Events with the same time
// therefore go off in successive calls, and an event listed after a later one waits for it: with
// times 5 and 3, the second fires one call after the first. The clock runs on after the last
// event.
void CMGTimeLine::Run(float dt)
{
    m_fTime += dt;
    if (m_nCursor >= m_nCount || m_nCursor < 0)
        return;
    CMGTimeLineEvent& event = m_aEvents[m_nCursor];
    // Leaves the cursor where it is, so the same event is tested again in the next call.
    if (m_fTime < event.m_fTime || event.m_bFired != 0)
        return;
    event.m_bFired = 1;
    // The cursor moves first and the action gets a copy: an action may empty the timeline (a boss stage
    // that ends with the boss).
    m_nCursor++;
    CMGTimeLineEvent fired = event;
    FireEvent(fired);
}

// Carries out one event on the current mission. Run has already moved the cursor, so without a
// current mission the event is spent with no effect.
void CMGTimeLine::FireEvent(CMGTimeLineEvent& event)
{
    CMiniGame* game = CMiniGame::GetCurrent();
    if (game == nullptr)
        return;
    const char* keyword = event.m_szKeyword;
    const float* values = event.m_afValues;
    if (MGTimeLineSameWord(keyword, "sss"))
        game->m_fScrollSpeedTarget = values[0];
    else if (MGTimeLineSameWord(keyword, "sch"))
        game->m_fCameraHeightTarget = values[0];
    else if (MGTimeLineSameWord(keyword, "sfph"))
        game->m_fFlightHeightTarget = values[0];
    else if (MGTimeLineSameWord(keyword, "eol"))
    {
        game->m_bEnding = 1;
        game->StartSlowMotion(0.0f);
    }
    else if (MGTimeLineSameWord(keyword, "ebm"))
    {
        // A missing number reads as 0 and so stops the music.
        if (values[0] != 0.0f)
            game->StartOverrideMusic();
        else
            game->StopOverrideMusic();
    }
    else if (MGTimeLineSameWord(keyword, "popup"))
        FirePopup(*game, event);
    else if (MGTimeLineSameWord(keyword, "spu"))
    {
        // The point lies on the top side of the view at flight height, with slot 1 as the fraction
        // from left to right.
        Vector position;
        GetTopEdgePoint(&position, values[1], 0.0f);
        game->GetObjManager().SpawnPowerUp(CResRef(GetPowerUpModelName(event.m_nPowerUp)), position,
                                           event.m_nPowerUp);
    }
    else if (MGTimeLineSameWord(keyword, "se"))
        FireSpawn(*game, event);
}

// The mode word decides: NONBLOCKING shows a banner that closes by itself, BLOCKING a one-button
// box that holds the game pause, and any other word does nothing.
void CMGTimeLine::FirePopup(CMiniGame& game, const CMGTimeLineEvent& event)
{
    // The text number has passed through a float, which holds whole numbers exactly only up to
    // 16777216.
    const int32_t strRef = crt::FloatToInt(event.m_afValues[0]);
    if (MGTimeLineSameWord(event.m_szName, "NONBLOCKING"))
    {
        ShowBanner(strRef, event.m_afValues[1], event.m_afValues[2]);
        PlayStrRefVoiceOver(strRef);
        // The success text is also a trigger: showing it plays the success sound, deals kill
        // damage through the object manager and starts the slow motion. Using this number in a
        // popup line has all these effects.
        if (strRef == CMiniGame::kSuccessStrRef)
        {
            if (g_pSound != nullptr)
                g_pSound->PlayOneShotCueByName("mg_success", -1);
            game.GetObjManager().DamageAll(MG_KILL_DAMAGE, 1);
            game.StartSlowMotion(0.0f);
        }
    }
    else if (MGTimeLineSameWord(event.m_szName, "BLOCKING"))
    {
        CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
        // The voice below is played even when no box could be made. Slot 1, the seconds, is not
        // used in this mode.
        auto* box = gui != nullptr ? gui->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
        if (box != nullptr)
        {
            box->SetSingleButton(1);
            box->SetAlpha(event.m_afValues[2]);
            box->SetMessageStrRef(strRef);
            box->HoldGamePause();
        }
        PlayStrRefVoiceOver(strRef);
    }
}

// Reads the slots as ParseLine filled them for the same enemy name; a change to one side must be
// made on the other. A name without a branch spawns nothing.
void CMGTimeLine::FireSpawn(CMiniGame& game, const CMGTimeLineEvent& event)
{
    CMGObjManager& manager = game.GetObjManager();
    const float* values = event.m_afValues;
    const int32_t row = crt::FloatToInt(values[0]);
    const char* name = event.m_szName;
    if (MGTimeLineSameWord(name, "KAMIKAZE"))
    {
        Vector position;
        // The manager takes the speed, slot 3, before the turn, slot 2, the reverse of their order
        // in the line.
        GetAnchorPoint(&position, crt::FloatToInt(values[1]), 0.0f);
        manager.SpawnKamikaze(row, position, values[3], values[2], kKamikazeLingerTime,
                              kKamikazeApproachValue, event.m_nPowerUp);
    }
    else if (MGTimeLineSameWord(name, "WAYPOINT"))
        manager.SpawnWaypointEnemy(row, crt::FloatToInt(values[1]), event.m_aAnchors,
                                   crt::FloatToInt(values[2]), values[5], event.m_nPowerUp);
    else if (MGTimeLineSameWord(name, "TURRET"))
        manager.SpawnTurret(row, Vector{values[1], values[2], values[3]}, 1.0f, values[4]);
    else if (MGTimeLineSameWord(name, "ENDBOSS") || MGTimeLineSameWord(name, "SPIRITBOSS"))
    {
        // Both points are taken from the view at this moment: the boss enters at the first anchor,
        // and the second is its station.
        Vector start;
        Vector station;
        GetAnchorPoint(&start, crt::FloatToInt(values[1]), 0.0f);
        GetAnchorPoint(&station, crt::FloatToInt(values[2]), 0.0f);
        if (MGTimeLineSameWord(name, "ENDBOSS"))
            manager.SpawnEndBoss(row, start, station, values[3], event.m_nPowerUp);
        else
            manager.SpawnSpiritBoss(row, start, station, values[3], event.m_nPowerUp);
    }
    else if (MGTimeLineSameWord(name, "MINE"))
    {
        Vector position;
        GetTopEdgePoint(&position, values[1], 0.0f);
        manager.SpawnMine(row, position, CMGObject::kTeamHostile, 1);
    }
}

// Opens a banner that closes after `seconds` and fits its height to the text. Returns null when
// there is no GUI manager or no panel, and callers may ignore the result.
CPanelAreaTransition* CMGTimeLine::ShowBanner(int32_t strRef, float seconds, float alpha)
{
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    auto* banner = gui != nullptr ? gui->NewPanelAs<CPanelAreaTransition>(kPanelAreaTransition) : nullptr;
    if (banner == nullptr)
        return nullptr;
    CQorLocString text;
    text.m_nStrRef = strRef;
    banner->SetText(text);
    banner->m_fAutoCloseTime = seconds;
    banner->SetAlpha(alpha);
    // The banner takes the height of its text.
    CGuiLabel& label = banner->GetLabel();
    // The margin is taken off on both sides before the text is measured, since the narrower width
    // decides how it wraps. With a border of 3 the margin is 8: a banner 400 wide measures its
    // text at 384, and a text height of 40 makes the banner 56 high. The text must be set before
    // this point.
    const int32_t margin = label.GetBorder().GetProps().GetDimension() + 5;
    const CGuiRect extent = banner->GetExtent();
    const int32_t width = extent.width;
    const int32_t height = label.GetText().GetTextHeight(width - 2 * margin) + 2 * margin;
    banner->SetExtent({extent.left, extent.top, width, height});
    label.SetExtent({margin, margin, width - 2 * margin, height - 2 * margin});
    return banner;
}

// Looks up the text's entry and plays the voice-over whose cue name is the entry's value written
// as a decimal number. Does nothing without a mission, a text table or an entry.
void CMGTimeLine::PlayStrRefVoiceOver(int32_t strRef)
{
    CMiniGame* game = CMiniGame::GetCurrent();
    CQorTlkTable* table = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
    if (game == nullptr || table == nullptr)
        return;
    // The voice-over number is read from the first table; the gender the game had set is put back, so later
    // texts still come from the player's table.
    const uint8_t gender = table->GetGender();
    table->SetGender(0);
    CQorTlkResult entry;
    const bool found = table->Fetch(strRef, entry, 0, 0);
    // Put back before the result is tested, so a failed lookup does not leave the table switched
    // over.
    table->SetGender(gender);
    if (!found)
        return;
    // Sixteen characters hold any 32-bit number: the longest, -2147483648, takes 11 and the
    // terminator.
    char cue[16];
    std::snprintf(cue, sizeof(cue), "%d", entry.m_nEntryValue);
    game->PlayVoiceOver(cue);
}

// A resource that cannot be read leaves the timeline as it was. The byte buffer may go at the end
// of this call because the events keep copies of their words, not pointers into the text.
void CMGTimeLine::ReadResource(const CResRef& name)
{
    std::vector<uint8_t> text;
    if (!ReadResourceBytes(name, kMGTimeLineResourceType, text))
    {
        QOR_WARNING("CMiniGame::ReadTimeLine - Could not find TimeLine file");
        return;
    }
    ReadEvents(reinterpret_cast<const char*>(text.data()), text.size());
}

// ---- Anchor points --------------------------------------------------------------------------------------

namespace
{

// The four side planes of the mission camera's view, each moved out by the margin, with the first ship's
// position and the flight height.
struct MGViewSides
{
    // A point lies on a plane when normal.x * x + normal.y * y + normal.z * z + d is 0; the
    // helpers below solve this for one coordinate.
    Plane left;
    Plane right;
    Plane top;
    Plane bottom;
    Vector ship;
    float height = 0.0f;

    // y where a top or bottom side meets the ship's x and z.
    float YOnSide(const Plane& p) const
    {
        // With normal (0, -1, 0.5), d 20 and ship z 10 this gives -(5 + 20) / -1 = 25. The plane
        // must not be level with the y axis, as normal.y is the divisor.
        return -(p.normal.x * ship.x + p.normal.z * ship.z + p.d) / p.normal.y;
    }
    // x where a left or right side meets (y, flight height).
    float XOnSide(const Plane& p, float y) const
    {
        // The result depends on y because the sides may lean, so y has to be settled first.
        // normal.x must not be 0.
        return -(p.normal.y * y + p.normal.z * height + p.d) / p.normal.x;
    }
    // 0 is the bottom side and 1 the top. Between -10 and 30, a fraction of 0.75 gives 20.
    float YAt(float fraction) const
    {
        const float bottomY = YOnSide(bottom);
        return bottomY + fraction * (YOnSide(top) - bottomY);
    }
    // Both edges are taken at the same y, so the fraction runs across the width the view has
    // there: from -20 to 20, 0.25 gives -10.
    float XAt(float fraction, float y) const
    {
        const float leftX = XOnSide(left, y);
        return leftX + fraction * (XOnSide(right, y) - leftX);
    }
};

// Returns false without a mission or view planes. The flight height is filled in before the planes
// are asked for, so a caller can still use it for a fallback point; without a mission it stays 0.
bool MGReadViewSides(MGViewSides& sides, float margin)
{
    CMiniGame* game = CMiniGame::GetCurrent();
    if (game == nullptr)
        return false;
    sides.height = game->GetFlightHeight();
    // The mission's view planes: also before the camera's first drawn frame, so that events at the very
    // start of a mission are placed in view rather than at the origin.
    Plane view[4];
    if (!game->GetViewPlanes(view))
        return false;
    // This order must match the order in which GetViewPlanes fills its array.
    Plane* planes[4] = {&sides.left, &sides.right, &sides.top, &sides.bottom};
    for (int i = 0; i < 4; i++)
    {
        *planes[i] = view[i];
        // Lowering d shifts the plane along its normal, by exactly the margin when the normal has
        // unit length.
        planes[i]->d -= margin;
    }
    CMGPlayerShip* ship = game->GetShip(0);
    // Only the ship's x and z are used, to find y on the top and bottom sides. Without a ship or
    // its model a default Vector stands in.
    sides.ship = ship != nullptr && ship->GetModel() != nullptr ? ship->GetPosition() : Vector();
    return true;
}

// Where each anchor lies: y on the top or bottom side or at a fraction between them, x on the left or right
// side or at a fraction between them.
enum MGAnchorY : uint8_t
{
    kMGAnchorOnTop,
    kMGAnchorOnBottom,
    kMGAnchorYFraction,
};
enum MGAnchorX : uint8_t
{
    kMGAnchorOnLeft,
    kMGAnchorOnRight,
    kMGAnchorXFraction,
};
// A fraction counts only when its axis uses the fraction kind; beside a fixed side it is left at
// 0.
struct MGAnchorPlace
{
    MGAnchorY y;
    float yFraction;
    MGAnchorX x;
    float xFraction;
};

// Indexed directly by anchor code, so the rows must follow the values of the anchor constants,
// with ILC last. Unlike the keyword tables, this one cannot be reordered freely.
constexpr MGAnchorPlace kMGAnchorPlaces[21] = {
    {kMGAnchorOnTop, 0.0f, kMGAnchorXFraction, 0.25f},      // TL
    {kMGAnchorOnTop, 0.0f, kMGAnchorXFraction, 0.75f},      // TR
    {kMGAnchorYFraction, 0.75f, kMGAnchorOnLeft, 0.0f},     // LT
    {kMGAnchorYFraction, 0.25f, kMGAnchorOnLeft, 0.0f},     // LB
    {kMGAnchorOnBottom, 0.0f, kMGAnchorXFraction, 0.25f},   // BL
    {kMGAnchorOnBottom, 0.0f, kMGAnchorXFraction, 0.75f},   // BR
    {kMGAnchorYFraction, 0.75f, kMGAnchorOnRight, 0.0f},    // RT
    {kMGAnchorYFraction, 0.25f, kMGAnchorOnRight, 0.0f},    // RB
    {kMGAnchorOnTop, 0.0f, kMGAnchorXFraction, 0.5f},       // TC
    {kMGAnchorYFraction, 0.5f, kMGAnchorOnRight, 0.0f},     // RC
    {kMGAnchorYFraction, 0.5f, kMGAnchorOnLeft, 0.0f},      // LC
    {kMGAnchorOnBottom, 0.0f, kMGAnchorXFraction, 0.5f},    // BC
    {kMGAnchorYFraction, 0.5f, kMGAnchorXFraction, 0.5f},   // IC
    {kMGAnchorYFraction, 0.75f, kMGAnchorXFraction, 0.25f}, // ITL
    {kMGAnchorYFraction, 0.75f, kMGAnchorXFraction, 0.5f},  // ITC
    {kMGAnchorYFraction, 0.75f, kMGAnchorXFraction, 0.75f}, // ITR
    {kMGAnchorYFraction, 0.25f, kMGAnchorXFraction, 0.25f}, // IBL
    {kMGAnchorYFraction, 0.25f, kMGAnchorXFraction, 0.5f},  // IBC
    {kMGAnchorYFraction, 0.25f, kMGAnchorXFraction, 0.75f}, // IBR
    {kMGAnchorYFraction, 0.5f, kMGAnchorXFraction, 0.75f},  // IRC
    {kMGAnchorYFraction, 0.5f, kMGAnchorXFraction, 0.25f},  // ILC
};

} // namespace

// Gives the world point of an anchor at flight height, using the view as it is now. A null `out`
// is ignored; otherwise it receives a point in every case.
void CMGTimeLine::GetAnchorPoint(Vector* out, int32_t anchor, float margin) const
{
    if (out == nullptr)
        return;
    MGViewSides sides;
    // Called before the fallback point is written, because that point needs the height it fills
    // in.
    const bool haveView = MGReadViewSides(sides, margin);
    *out = Vector{0.0f, 0.0f, sides.height};
    // An unknown anchor (and a mission without a view) gives the origin at flight height.
    if (!haveView || anchor < 0 || anchor > kAnchorILC)
        return;
    const MGAnchorPlace& place = kMGAnchorPlaces[anchor];
    // y comes first, since each way of finding x needs it. For LT, y is three quarters of the way
    // from bottom to top, and x is where the left side lies at that y.
    float y = 0.0f;
    if (place.y == kMGAnchorOnTop)
        y = sides.YOnSide(sides.top);
    else if (place.y == kMGAnchorOnBottom)
        y = sides.YOnSide(sides.bottom);
    else
        y = sides.YAt(place.yFraction);
    float x = 0.0f;
    if (place.x == kMGAnchorOnLeft)
        x = sides.XOnSide(sides.left, y);
    else if (place.x == kMGAnchorOnRight)
        x = sides.XOnSide(sides.right, y);
    else
        x = sides.XAt(place.xFraction, y);
    *out = Vector{x, y, sides.height};
}

// Fraction 0 is the left end of the top edge and 1 the right end. The fraction is not limited, so
// values outside that range give points beyond the sides.
void CMGTimeLine::GetTopEdgePoint(Vector* out, float fraction, float margin) const
{
    if (out == nullptr)
        return;
    MGViewSides sides;
    const bool haveView = MGReadViewSides(sides, margin);
    *out = Vector{0.0f, 0.0f, sides.height};
    // The point then stays at x 0, y 0 and flight height, as in GetAnchorPoint.
    if (!haveView)
        return;
    const float y = sides.YOnSide(sides.top);
    *out = Vector{sides.XAt(fraction, y), y, sides.height};
}
