/*
 * Supplies the text for each token the base talk table meets while expanding a line, and answers
 * its questions about the application and the active area. ResolveToken branches on the token's
 * code and either fetches another string, names the player, emits a colour tag or passes the code
 * on to ResolveControlName. The calls share state: a colour start decides whether the matching end
 * tag appears, and the current gender affects later fetches. Nested fetches can change that
 * gender, so a new branch has to consider whether to restore it.
 */
#include "story/vostlktable.h"

#include "base/qordebug.h"
#include "creatures/playercreature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "world/area.h"

namespace
{
// A colour start tag: "<c", one byte per component (0x01 none .. 0xFE full, never 0), then ">".
CQorString VosColourStartTag(char red, char green, char blue)
{
    // The closing zero ends the string for CQorString, which is why no component may be 0: it
    // would cut the tag short. Green becomes '<', 'c', 0x01, 0xFE, 0x01, '>'.
    const char tag[] = {'<', 'c', red, green, blue, '>', '\0'};
    return CQorString(tag);
}

constexpr char kVosNone = '\x01';
constexpr char kVosFull = '\xFE';

// Control-name tokens 23..43: the controller function named in input-prompt mode 1 (-1: none, the
// binding is used whatever the mode) and the input action whose binding is named otherwise.
struct VosControlToken
{
    int32_t controllerFunction;
    int32_t inputAction;
};
// Rows are found by position, code minus 23, so they must stay in code order without gaps: code 23
// is row 0, code 30 is row 7 and code 43 is row 20.
constexpr VosControlToken kVosControlTokens[] = {
    {10, 4},  {11, 5},  {15, 9},  {12, 6},  {14, 8},  {4, 13},  {5, 12},          // 23..29
    {-1, 17}, {-1, 18}, {-1, 19}, {-1, 20}, {-1, 0},  {-1, 1},  {-1, 2}, {-1, 3}, // 30..37
    {18, 14}, {17, 11}, {13, 7},  {19, 35}, {16, 10}, {17, 11},                   // 38..43
};
constexpr int32_t kVosFirstControlToken = 23;
// Binding slot 1 is the one the prompts name.
constexpr int32_t kVosPromptBindingSlot = 1;
} // namespace

CVosTlkTable::CVosTlkTable(const CQorIniFile* /*debugIni*/)
{
}

CQorString CVosTlkTable::FetchValue(int32_t strRef)
{
    CQorTlkResult result;
    Fetch(strRef, result, 0, 1);
    return result.m_sText;
}

void CVosTlkTable::ResolveToken(const CQorStringToken& token, CQorString& value)
{
    m_pSpeaker = GameObjectServices::GetPlayerCreature();
    CGameObject* pPlayer = m_pSpeaker;
    const int32_t code = token.m_nActionCode;
    switch (code)
    {
    case 0:
    case 18:
        value = FetchValue(token.m_nValueA[0]);
        break;
    case 1:
        // Only genders 0 to 3 have a text of their own. Gender 1 reads m_nValueA[1], while a value
        // of 4 or more falls back to m_nValueA[0] instead of reading past the variants.
        value = FetchValue(token.m_nValueA[m_nGender < 4 ? m_nGender : 0]);
        break;
    case 2:
    case 3:
    case 4:
        if (pPlayer != nullptr)
        {
            // Naming the player may fetch texts for another gender.
            const uint8_t gender = m_nGender;
            value = pPlayer->GetFullName();
            m_nGender = gender;
        }
        else
            value = FetchValue(token.m_nValueB);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        if (pPlayer == nullptr)
            value = FetchValue(token.m_nValueB);
        break;
    case 13:
    case 14:
        // Only the player's presence matters here: gender does not choose between the variants.
        value = FetchValue(pPlayer != nullptr ? token.m_nValueA[0] : token.m_nValueB);
        break;
    case kTokenGreenStart:
    case kTokenRedStart:
        // The words up to the colour's end token go too while marked text is hidden.
        m_bSuppressText = m_bHideMarkedText;
        // Either flag drops the tag. The empty string must still be assigned, or the placeholder
        // that value arrives with would show in the line.
        if (m_bHideMarkedText == 0 && m_bStripMarkup == 0)
            value = code == kTokenGreenStart ? VosColourStartTag(kVosNone, kVosFull, kVosNone)
                                             : VosColourStartTag(kVosFull, kVosNone, kVosNone);
        else
            value = "";
        break;
    case kTokenBlueStart:
        // Blue leaves m_bSuppressText alone, so blue words stay visible while marked text is
        // hidden.
        value = m_bStripMarkup == 0 ? VosColourStartTag(kVosNone, kVosNone, kVosFull) : CQorString("");
        break;
    case kTokenColourEnd:
        // The flag is read before it is cleared, so an end tag appears only if its start did. With
        // marked text hidden, a red start sets the flag and gives "", then the end gives "" and
        // clears it for the words that follow.
        value = m_bSuppressText == 0 && m_bStripMarkup == 0 ? CQorString("</c>") : CQorString("");
        m_bSuppressText = 0;
        break;
    default:
        // This range check is what keeps the table index in ResolveControlName within bounds. A
        // code above 43 only logs a warning and leaves value as it was.
        if (code >= kVosFirstControlToken && code <= kHighestTokenCode)
            ResolveControlName(code, value);
        else if (code > kHighestTokenCode)
            QOR_WARNING("Unknown action code in StringTokens 2DA file");
        break;
    }
}

void CVosTlkTable::ResolveControlName(int32_t code, CQorString& value)
{
    const VosControlToken& control = kVosControlTokens[code - kVosFirstControlToken];
    const IApplication* pApp = GameObjectServices::GetApplication();
    if (pApp == nullptr)
        return;
    // In mode 1 code 23 names controller function 10, otherwise the binding of action 4. Code 30
    // has -1 here, so it names the binding of action 17 in either case.
    if (m_nInputPromptMode == 1 && control.controllerFunction >= 0)
    {
        // The controller's own names are talk-table texts of their own; the gender stays 0 afterwards, so
        // later tokens of the same text read the male forms.
        const int32_t strRef = pApp->KeyNameToStrRef(pApp->GetDeviceControlName(control.controllerFunction));
        m_nGender = 0;
        CQorTlkResult result;
        Fetch(strRef, result, 1, 1);
        value = result.m_sText;
        return;
    }
    CQorString text;
    // An action without a binding text leaves value untouched.
    if (pApp->GetBindingText(control.inputAction, kVosPromptBindingSlot, text))
        value = text;
}

uint8_t CVosTlkTable::GetSpeakerGender()
{
    if (m_pSpeaker == nullptr || m_pSpeaker->GetStaticCResObject() == nullptr)
        return 0;
    // Any gender other than 1 is reported as 0. After ResolveToken the speaker is the player
    // creature, so the answer is then about the player.
    return m_pSpeaker->GetGender() == 1 ? 1 : 0;
}

int32_t CVosTlkTable::GetBuildNumber()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetBuildNumber() : 0;
}

int32_t CVosTlkTable::IsCombatInput()
{
    return GetInputState() == kInputStateCombat ? 1 : 0;
}

const char* CVosTlkTable::GetAreaTag()
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr || pArea->GetTag().IsEmpty())
        return nullptr;
    return pArea->GetTag().CStr();
}

int32_t CVosTlkTable::GetAreaIndex()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr || pCampaign->GetActiveArea() == nullptr)
        return -1;
    const uint32_t id = pCampaign->GetActiveAreaId();
    constexpr uint32_t kStaticSlotBit = 1u << 17;
    // The static-slot bit is 0x20000 and is masked out of the result: id 0x20005 gives slot 5.
    // Without that bit only 14 bits count, so 0x14005 also gives 5.
    return int32_t((id & kStaticSlotBit) != 0 ? id & 0x1FFFFu : id & 0x3FFFu);
}

int32_t CVosTlkTable::GetInputState()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetInputState() : 0;
}
