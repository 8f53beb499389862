/*
 * Decides whether a tutorial hint may still appear, shows it in the form its category calls for,
 * and keeps a count of showings. ShowTutorialPopup is the full path: it may take the text from a
 * dialog, packs category and string reference into an id, asks ShouldShowTutorial, updates the
 * list and calls DisplayTutorial. The counts live in one list shared by the whole process, which
 * must stay sorted by id because lookups use a binary search. Saving writes the list in that order
 * and loading appends it in the same order, so the search still works afterwards.
 */
#include "story/tutoriallist.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "screens/paneltexttwoimage.h"
#include "screens/paneltutorial.h"
#include "sound/qorsound.h"
#include "story/conversation.h"

#include <memory>
#include <vector>

namespace tutorial_detail
{
// Ascending id order, so lookups halve the list.
std::vector<CTutorialEntry>& SeenList()
{
    // Built on the first call and returned by reference, so callers change the one list and not a
    // copy.
    static std::vector<CTutorialEntry> list;
    return list;
}

// Compared like any other limit, so the repeating categories need no special case in
// ShouldShowTutorial.
constexpr int32_t kShownForever = 1000000;
// The speaker name the conversation history gives hints.
constexpr int32_t kHintSpeakerStrRef = 72269;
constexpr int32_t kTextPanelType = 92;
constexpr float kTextPanelSeconds = 5.0f;

// Both bounds are inclusive. An empty list is searched with high = -1, so the loop never runs and
// the result is -1. With ids 10, 20, 30 and a search for 30, middle is 1 first, then low becomes 2
// and index 2 is returned.
int32_t FindTutorialIndex(uint32_t id, int32_t low, int32_t high)
{
    const auto& list = SeenList();
    while (low <= high)
    {
        const int32_t middle = low + (high - low) / 2;
        const uint32_t here = list[size_t(middle)].m_nId;
        if (here == id)
            return middle;
        if (here < id)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

CQorString HintText(uint32_t id)
{
    CQorString text;
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    // The mask removes the category byte, so id 0x02000005 fetches string 5. Without a player the
    // gender is 0, and without a talk table the text stays empty.
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(text, int32_t(id & 0xFFFFFF), 0, pPlayer ? pPlayer->m_nGender : 0);
    return text;
}

void ShowTutorialFloaty(const CQorString& text)
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return;
    CFloatyTextParams params;
    params.m_fDuration = 2.0f;
    params.m_fStartHeight = 1.8f;
    params.m_fEndHeight = 2.5f;
    params.m_pOwner = pPlayer;
    params.m_sText = text;
    AddFloaty(params);
}

void ShowTutorialImage(const char* image)
{
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    if (pPanels == nullptr)
        return;
    // A panel that is already open is reused, so a second hint replaces the picture instead of
    // opening another panel.
    if (!pPanels->IsPanelOpen(kPanelTutorial))
        pPanels->NewPanel(kPanelTutorial);
    if (auto* pPanel = pPanels->GetPanelAs<CPanelTutorial>(kPanelTutorial))
        pPanel->SetImage(image);
}

void ShowTutorialMessageBox(const CQorString& text)
{
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    if (pPanels == nullptr)
        return;
    if (!pPanels->IsPanelOpen(kPanelConfirmation))
        pPanels->NewPanel(kPanelConfirmation);
    if (auto* pBox = pPanels->GetPanelAs<CPanelConfirmation>(kPanelConfirmation))
    {
        pBox->SetSingleButton(1);
        pBox->HoldGamePause();
        pBox->SetMessageText(text);
    }
}

void SpeakTutorialLine(const CQorString& text)
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return;
    CQorLocString line;
    line.m_sText = text;
    pPlayer->SpeakOneLiner(line, pPlayer->GetObjectId(), pPlayer->m_nGender, CQorString(), 0, nullptr, 1, 0, 0, 0,
                           0);
}

void ShowTutorialTextPanel(const CQorString& text, bool alwaysCentred)
{
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    if (pPanels == nullptr)
        return;
    if (!pPanels->IsPanelOpen(kTextPanelType))
        pPanels->NewPanel(kTextPanelType);
    CGuiPanel* pPanel = pPanels->GetPanel(kTextPanelType);
    if (pPanel == nullptr)
        return;
    // The GUI keeps no controller-prompt flag in this build, so the panel is always centred.
    (void)alwaysCentred;
    // The text needs this panel class, while the centring and closing time below apply to
    // whichever panel was found.
    if (auto* pTextPanel = dynamic_cast<CPanelTextTwoImage*>(pPanel))
        pTextPanel->SetText(text);
    CGuiRect extent = pPanel->GetExtent();
    // Only the left edge moves: a panel 400 wide on a screen 1280 wide gets (1280 - 400) / 2 =
    // 440.
    extent.left = (int32_t(pPanels->GetScreenWidth()) - extent.width) / 2;
    pPanel->SetExtent(extent);
    // The hint stays five seconds.
    pPanel->m_fAutoCloseTime = kTextPanelSeconds;
}
} // namespace tutorial_detail

using tutorial_detail::SeenList;

int32_t GetTutorialLimit(uint32_t category)
{
    // The default of 0 blocks a category, as a count of 0 is not below a limit of 0.
    switch (category)
    {
    case 0x02:
        return 3;
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x11:
        return 1;
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16:
        return tutorial_detail::kShownForever;
    default:
        return 0;
    }
}

// The position goes out through pIndex even when the id is absent (-1), which lets a caller tell a
// new hint from a listed one without a second search.
int32_t GetTutorialCount(uint32_t id, int32_t* pIndex)
{
    const int32_t index = tutorial_detail::FindTutorialIndex(id, 0, int32_t(SeenList().size()) - 1);
    if (pIndex != nullptr)
        *pIndex = index;
    return index >= 0 ? SeenList()[size_t(index)].m_nCount : 0;
}

int ShouldShowTutorial(uint32_t id, int32_t* pIndex)
{
    // The top byte picks the limit. Id 0x02000005 has limit 3: after two showings 2 < 3 still
    // allows one, after the third 3 < 3 does not.
    return GetTutorialCount(id, pIndex) < GetTutorialLimit(id >> 24) ? 1 : 0;
}

int32_t AddTutorialEntry(uint32_t id, int sorted)
{
    auto& list = SeenList();
    size_t position = list.size();
    if (sorted != 0)
    {
        position = 0;
        // Stops at the first larger id, so an equal id would land behind the existing one.
        // Inserting 20 into 10, 30 gives position 1.
        while (position < list.size() && list[position].m_nId <= id)
            ++position;
    }
    // Entries behind the new one shift up by one, so positions obtained earlier may no longer
    // match. The count starts at 1 because the showing that adds the entry is counted with it.
    list.insert(list.begin() + std::ptrdiff_t(position), CTutorialEntry{id, 1});
    return int32_t(position);
}

void DisplayTutorial(uint32_t id)
{
    using namespace tutorial_detail;
    const uint32_t category = id >> 24;
    static const char* const kImages[] = {"ui_e3_focus", "ui_e3_cycle", "ui_e3_evade", "ui_e3_switch",
                                          "ui_e3_demon"};
    if (category == 0x02)
        ShowTutorialFloaty(HintText(id));
    else if (category >= 0x03 && category <= 0x07)
        ShowTutorialImage(kImages[category - 0x03]);
    else if (category == 0x08)
        ShowTutorialMessageBox(HintText(id));
    else if (category == 0x09 || category == 0x11)
        SpeakTutorialLine(HintText(id));
    else if ((category >= 0x0A && category <= 0x10) || (category >= 0x12 && category <= 0x16))
        ShowTutorialTextPanel(HintText(id), category == 0x0E || category == 0x0F);
}

int ShowTutorialPopup(CSoundCue* pCue, uint32_t category, uint32_t strRef, const CQorString& dialog,
                      uint32_t objectId)
{
    CQorString voiceOver;
    if (!dialog.IsEmpty())
    {
        CResGFF gff(2029, CQorString("DLG "), CResRef(dialog));
        CConversation conversation;
        CResStruct top;
        // The checks run in order, each needing the one before. A dialog that cannot be read ends
        // the call before anything is counted or shown.
        if (!gff.IsLoaded() || gff.GetTopLevelStruct(&top) == 0 || conversation.Load(&gff, 0) == 0)
        {
            conversation.EndConversation();
            return 0;
        }
        // If the object is not found or has no first line, the caller's strRef stays in use and
        // there is no voice-over.
        if (CGameObject* pObject = GameObjectServices::FindObject(objectId))
        {
            uint32_t speaker = 0;
            CQorLocString line;
            if (conversation.GetFirstLine(pObject, &speaker, &line, &voiceOver, nullptr, nullptr, nullptr,
                                          nullptr) != 0)
            {
                // The dialog line replaces the caller's reference, so the showing is counted under
                // the line's own id.
                strRef = uint32_t(line.m_nStrRef);
                if (voiceOver.IsEmpty())
                {
                    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
                    voiceOver = line.GetEntryNumberText(pPlayer ? pPlayer->m_nGender : 0);
                }
            }
        }
        conversation.EndConversation();
    }
    // Category 0x02 with reference 5 gives 0x02000005. The mask keeps a larger reference from
    // spilling into the category byte.
    const uint32_t id = (category << 24) | (strRef & 0xFFFFFF);
    int32_t index = -1;
    if (ShouldShowTutorial(id, &index) == 0)
        return 0;
    if (index < 0)
        AddTutorialEntry(id, 1);
    else
        ++SeenList()[size_t(index)].m_nCount;
    // Counting comes first and the display reports nothing back, so a hint counts as shown even
    // when no player or GUI manager was there to show it.
    DisplayTutorial(id);

    // The voice-over is filled only in the dialog branch, so the dialog name, which also names the
    // sound bank, is not empty here.
    if (!voiceOver.IsEmpty() && g_pSound != nullptr)
    {
        CSoundBankHandle* pBank = nullptr;
        if (g_pSound->LoadSoundBank(dialog, &pBank) != 0 && pBank != nullptr)
        {
            g_pSound->PlayCueFromBank(pBank, pCue, voiceOver.CStr());
            g_pSound->ReleaseSoundBank(&pBank);
        }
    }
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
    {
        CQorLocString speaker;
        speaker.m_nStrRef = tutorial_detail::kHintSpeakerStrRef;
        CQorLocString text;
        // The history receives the string reference without the category byte, not the text that
        // was fetched for display.
        text.m_nStrRef = int32_t(id & 0xFFFFFF);
        pCampaign->AddConversationHistory(speaker, text, CResRef());
    }
    return 1;
}

void ShowTutorialHint(uint32_t category, uint32_t strRef)
{
    // Goes straight to the display, so limits, voice-over and conversation history play no part.
    DisplayTutorial((category << 24) | (strRef & 0xFFFFFF));
}

void SaveTutorialList(CResGFF* pGFF, const CResStruct* pStruct)
{
    CResList list;
    // The list field is added before the entries are visited, so an empty list adds it too.
    if (pGFF == nullptr || pGFF->AddListField(&list, pStruct, "TutorialList") == 0)
        return;
    for (const CTutorialEntry& entry : SeenList())
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, 0) == 0)
            return;
        // Zero values are left out of the file. The loader reads a missing field as 0, so both
        // sides must keep the same default.
        pGFF->WriteDwordUnlessDefault(&element, entry.m_nId, "ID", 0);
        pGFF->WriteIntUnlessDefault(&element, entry.m_nCount, "Count", 0);
    }
}

int LoadTutorialList(const CResGFF* pGFF, const CResStruct* pStruct)
{
    if (pGFF == nullptr)
        return 0;
    const CResListElements list(*pGFF, pStruct, "TutorialList");
    if (!list.Found())
        return 0;
    // Entries go behind whatever the list already holds, so the ascending order depends on the
    // list being empty at the start.
    for (CResListElement element : list)
    {
        // An invalid element ends the reading, but the entries before it stay and the result is
        // still 1.
        if (!element.IsValid())
            break;
        const uint32_t id = pGFF->ReadFieldDword(&element, "ID", nullptr, 0);
        const int32_t count = pGFF->ReadFieldInt(&element, "Count", nullptr, 0);
        // The saved order is ascending, so appending keeps the list sorted.
        const int32_t index = AddTutorialEntry(id, 0);
        // Replaces the count of 1 that AddTutorialEntry gives each new entry.
        SeenList()[size_t(index)].m_nCount = count;
    }
    return 1;
}

void ClearTutorialList()
{
    SeenList().clear();
    // Clearing alone keeps the vector's capacity; this asks for the memory back as well.
    SeenList().shrink_to_fit();
}

int32_t GetTutorialListSize()
{
    return int32_t(SeenList().size());
}

const CTutorialEntry* GetTutorialEntry(int32_t index)
{
    // The pointer leads into the vector, so it must not be kept across an insertion or a clear.
    return index >= 0 && index < GetTutorialListSize() ? &SeenList()[size_t(index)] : nullptr;
}
