/*
 * Stands between the style screens and the running game. The screens ask an IStyleScreenPlayer for
 * styles, quick slots, points, chi and camera facts; GetStyleScreenPlayer hands out the game's own
 * implementation unless SetStyleScreenPlayer has put another in its place. The game's version
 * keeps no state and looks up the player, campaign or tables at the time of the call, answering
 * with a neutral value when they are absent. The stylescreens helpers build on that interface and
 * on the panel manager to find styles, name images, make list items and open or close panels.
 */
#include "screens/stylescreenplayer.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "screens/panelfloatstyle.h"

#include <string>

namespace
{
// The style-school table: column 2 lets a school's styles show and be mapped, column 5 is its image.
constexpr int32_t kStyleSchoolTable = 43;
constexpr int32_t kSchoolShownColumn = 2;
constexpr int32_t kSchoolImageColumn = 5;
constexpr int32_t kPlayerSwappedStatus = 29;
constexpr int32_t kPlayerSoundSetAfterStatus = 72;

// Holds no pointer to the player between calls, so a player that is replaced or removed is noticed
// at the next call. Callers can therefore ask at any time, without testing Exists first, and get
// values such as 0, -1, false or null when there is no player.
class CGameStylePlayer : public IStyleScreenPlayer
{
public:
    static CPlayerCreature* Player() { return GameObjectServices::GetPlayerCreature(); }

    bool Exists() override { return Player() != nullptr; }
    int32_t GetStyleCount() override
    {
        CPlayerCreature* player = Player();
        return player != nullptr ? int32_t(player->m_lstStyles.size()) : 0;
    }
    // The descriptor stays owned by the player's list: use the pointer at once and do not delete
    // or keep it. An index outside the list gives null.
    CStyleDescriptor* GetStyle(int32_t index) override
    {
        CPlayerCreature* player = Player();
        if (player == nullptr || index < 0 || size_t(index) >= player->m_lstStyles.size())
            return nullptr;
        return player->m_lstStyles[size_t(index)].get();
    }
    // The map stores unsigned ids, so a -1 written by SetQuickSlot is held as 4294967295 and comes
    // back here as -1. The same -1 answers a missing player or a slot outside 0 to kQuickSlots -
    // 1.
    int32_t GetQuickSlot(int32_t slot) override
    {
        CPlayerCreature* player = Player();
        return player != nullptr && slot >= 0 && slot < kQuickSlots ? int32_t(player->m_aStyleMap[slot]) : -1;
    }
    void SetQuickSlot(int32_t slot, int32_t styleId) override
    {
        if (CPlayerCreature* player = Player(); player != nullptr && slot >= 0 && slot < kQuickSlots)
            player->m_aStyleMap[slot] = uint32_t(styleId);
    }
    int32_t GetMapCurrent() override
    {
        CPlayerCreature* player = Player();
        return player != nullptr ? int32_t(player->m_nMapCurrent) : -1;
    }
    void SetMapCurrent(int32_t styleId) override
    {
        if (CPlayerCreature* player = Player())
            player->m_nMapCurrent = uint32_t(styleId);
    }
    int32_t GetStylePoints() override
    {
        CPlayerCreature* player = Player();
        return player != nullptr ? int32_t(player->m_nMapAvailablePoints) : 0;
    }
    void SetStylePoints(int32_t points) override
    {
        if (CPlayerCreature* player = Player())
            player->m_nMapAvailablePoints = uint32_t(points);
    }
    bool IsPolymorphed() override
    {
        CPlayerCreature* player = Player();
        return player != nullptr && player->m_bPolymorphed != 0;
    }
    bool IsInCombat() override
    {
        CPlayerCreature* player = Player();
        return player != nullptr && player->m_bInCombat != 0;
    }
    bool HasStatus(int32_t status) override
    {
        CPlayerCreature* player = Player();
        return player != nullptr && player->HasStatus(status);
    }
    // The list is tested first, so the player is asked for a current style only when at least one
    // is known; otherwise the answer is -1.
    int32_t GetCurrentStyleId() override
    {
        CPlayerCreature* player = Player();
        return player != nullptr && !player->m_lstStyles.empty() ? player->GetCurrentStyleId() : -1;
    }
    bool HasChiForStyle(int32_t styleId, int32_t show) override
    {
        CPlayerCreature* player = Player();
        return player != nullptr && player->HasChiForStyle(styleId, show) != 0;
    }
    void StartStyleSwitch(int32_t styleId, int32_t force, int32_t tag) override
    {
        if (CPlayerCreature* player = Player())
            player->StartStyleSwitch(styleId, force, tag);
    }
    float GetChi() override
    {
        CPlayerCreature* player = Player();
        return player != nullptr ? player->GetChi() : 0.0f;
    }
    float GetFocus() override
    {
        CPlayerCreature* player = Player();
        return player != nullptr ? player->GetFocus() : 0.0f;
    }
    int32_t GetStyleCostCondition(int32_t styleId, int32_t stat) override
    {
        return CCreature::GetStyleCostCondition(styleId, stat, nullptr);
    }
    // Sets the sound set that fits the player's present body and, if asked, plays the style's
    // switch sound. The order of the two depends on kPlayerSoundSetAfterStatus, which is read once
    // so that exactly one of the two assignments runs when a set was found.
    void PlayStyleSwitch(int32_t styleId, bool playSound) override
    {
        CPlayerCreature* player = Player();
        if (player == nullptr || player->GetPositional() == nullptr)
            return;
        // The sound set of the body the player wears: while swapped into another, that body's row.
        const int32_t row = player->HasStatus(kPlayerSwappedStatus) ? player->GetStatusParam(kPlayerSwappedStatus)
                                                               : player->GetAppearanceType();
        CQorString soundSet;
        const C2DA* appearances = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
        // When the table or the row's cell is missing, the player keeps the sound set already in
        // place; the switch sound can still play.
        const bool haveSet = appearances != nullptr && appearances->GetString(row, "DefaultSoundSet", soundSet);
        const bool setAfter = player->HasStatus(kPlayerSoundSetAfterStatus);
        // The usual order: the new set is in place before the switch sound starts. With the status
        // on, the sound starts under the earlier set and the change follows it.
        if (haveSet && !setAfter)
            player->SoundSource_SetSoundSet(soundSet);
        if (playSound)
        {
            // The sign test must come before the cast: -1 would turn into 4294967295 and be looked
            // up as an id.
            const CStyleStorage* storage =
                styleId >= 0 ? CStyleTable::Shared().GetStorage(uint32_t(styleId)) : nullptr;
            if (storage != nullptr && !storage->GetName().IsEmpty())
                player->SoundSource_PlayStyleSwitchSound(storage->GetName());
        }
        if (haveSet && setAfter)
            player->SoundSource_SetSoundSet(soundSet);
    }

    int32_t GetStyleTableCount() override { return CStyleTable::Shared().GetCount(); }
    int32_t GetStyleSchool(int32_t styleId) override
    {
        return styleId >= 0 ? CStyleTable::Shared().GetSchool(uint32_t(styleId)) : 0;
    }
    bool IsSchoolShown(int32_t school) override
    {
        const C2DA* schools = g_pRules != nullptr ? g_pRules->GetTable(kStyleSchoolTable) : nullptr;
        int32_t shown = 0;
        // A school shows only when its cell can be read and is not 0, so a missing table or row
        // hides it.
        return schools != nullptr && schools->GetIntByIndex(school, kSchoolShownColumn, shown) && shown != 0;
    }
    CQorString GetSchoolImage(int32_t school) override
    {
        const C2DA* schools = g_pRules != nullptr ? g_pRules->GetTable(kStyleSchoolTable) : nullptr;
        CQorString image;
        if (schools == nullptr || !schools->GetCellString(school, kSchoolImageColumn, image))
            return CQorString();
        return image;
    }

    // Finds where the player's head falls on the screen, and fails when the head is behind the
    // camera or something stands in between. x and y are written only on success, so a caller must
    // not read them after false.
    bool ProjectPlayerHead(float& x, float& y) override
    {
        CPlayerCreature* player = Player();
        ICampaign* campaign = GameObjectServices::GetCampaign();
        ICamera* camera = campaign != nullptr ? campaign->GetCamera() : nullptr;
        if (player == nullptr || camera == nullptr || player->GetPositional() == nullptr)
            return false;
        Vector head = player->GetPosition();
        head.z += player->GetAppearance().GetHeadBoneHeight();
        const Vector eye = camera->GetPosition();
        // A negative dot product means the head lies behind the camera. With forward (0, 1, 0),
        // the eye at (0, 0, 2) and the head at (0, -3, 1.7), the difference is (0, -3, -0.3) and
        // the product -3, so the answer is false.
        if (Vector::Dot(camera->GetForward(), head - eye) < 0.0f)
            return false;
        CAnimBase* base = player->GetAnimBase();
        Gob* model = base != nullptr ? base->GetModel(255) : nullptr;
        // The ray is cast in the scene the player's model belongs to; a player without a model or
        // scene has no head to show.
        IScene* scene = model != nullptr ? model->GetScene() : nullptr;
        if (scene == nullptr)
            return false;
        SceneQuery query(1, 0);
        Vector hit;
        // The ray runs from the eye to the head, so any hit this query reports hides the head.
        if (scene->RayQuery(eye, head, &hit, &query) != kSceneHitNone)
            return false;
        const Vector screen = camera->WorldToScreen(head, true);
        x = screen.x;
        y = screen.y;
        return true;
    }
    int32_t GetChapter() override
    {
        ICampaign* campaign = GameObjectServices::GetCampaign();
        return campaign != nullptr ? int32_t(campaign->GetChapter()) : 1;
    }
    int32_t GetStyleFlashOption() override
    {
        IGameOptions* options = GameObjectServices::GetOptions();
        return options != nullptr ? options->GetStyleFlashOption() : 1;
    }
    // The application keeps no controller flag of its own: a pad may always be in use.
    int32_t GetControllerFlag() override { return 1; }
    int32_t GetButtonTokenMode() override
    {
        CQorTlkTable* talk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
        return talk != nullptr ? talk->m_nInputPromptMode : 0;
    }
    // Silenced during a cutscene or while the campaign value is not 0; without a campaign the
    // sound is allowed.
    bool IsSwitchSoundSilenced() override
    {
        ICampaign* campaign = GameObjectServices::GetCampaign();
        return campaign != nullptr && (campaign->GetCutsceneDepth() > 0 || campaign->GetCampaignValue() != 0);
    }
    // A missing application counts as play input, the same as input state 0.
    bool IsPlayInput() override
    {
        IApplication* app = GameObjectServices::GetApplication();
        return app == nullptr || app->GetInputState() == 0;
    }
};

CGameStylePlayer g_GameStylePlayer;
// Null means the game's own player above is used.
IStyleScreenPlayer* g_pStylePlayer = nullptr;
} // namespace

IStyleScreenPlayer& GetStyleScreenPlayer()
{
    return g_pStylePlayer != nullptr ? *g_pStylePlayer : g_GameStylePlayer;
}

// Only the pointer is stored: the object must outlive its use here, and passing null brings the
// game's own player back.
void SetStyleScreenPlayer(IStyleScreenPlayer* player)
{
    g_pStylePlayer = player;
}

namespace stylescreens
{
// Without the talk table the result is an empty string, so callers need no check of their own.
CQorString FetchText(int32_t strRef)
{
    CQorString text;
    if (g_pQorBase != nullptr && g_pQorBase->GetTlkTable() != nullptr)
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 1, 0);
    return text;
}

// Searches the known styles in list order. Negative ids are turned away first, so the -1 of an
// unset slot cannot match a descriptor whose own id is -1.
CStyleDescriptor* FindPlayerStyle(IStyleScreenPlayer& player, int32_t styleId)
{
    if (styleId < 0)
        return nullptr;
    const int32_t count = player.GetStyleCount();
    for (int32_t i = 0; i < count; ++i)
    {
        CStyleDescriptor* style = player.GetStyle(i);
        if (style != nullptr && style->m_nStyleId == styleId)
            return style;
    }
    return nullptr;
}

bool IsStyleShown(IStyleScreenPlayer& player, const CStyleDescriptor* style)
{
    // The id is checked against the table's size before its school is looked up, so a style the
    // table does not hold counts as hidden.
    if (style == nullptr || style->m_nStyleId < 0 || style->m_nStyleId >= player.GetStyleTableCount())
        return false;
    return player.IsSchoolShown(player.GetStyleSchool(style->m_nStyleId));
}

CQorString SlotDigit(int32_t slot)
{
    // Slots count from 0 but are labelled like the number keys: slot 0 gives "1", slot 8 gives
    // "9", and slot 9 gives (9 + 1) % 10 = "0". The slot must not be negative, or the character
    // may not be a digit.
    char digit[2] = {char('0' + (slot + 1) % 10), 0};
    return CQorString(digit);
}

CQorString PointsImage(int32_t level)
{
    // The image numbers start at 0 and the levels at 1: level 3 gives "ui_spoints_2".
    return CQorString(("ui_spoints_" + std::to_string(level - 1)).c_str());
}
} // namespace stylescreens

namespace stylescreens
{
// The popup is taken out of its holder before it is closed; an empty holder leaves nothing to do.
void ClosePopup(CGuiPanelManager& panels)
{
    if (CGuiPanel* popup = panels.ReleaseHolder(CGuiPanelManager::kHolderStyleScreen))
        popup->Close(false);
}

void RefreshFloatStyle(CGuiPanelManager* panels, int32_t flag)
{
    if (panels == nullptr)
        return;
    // The cast gives null for an empty holder as well as for a panel of another type, and in both
    // cases nothing is refreshed.
    if (auto* selector = dynamic_cast<CPanelFloatStyle*>(panels->GetHolder(CGuiPanelManager::kHolderFloatStyle)))
        selector->RefreshSlots(flag);
}
} // namespace stylescreens

namespace stylescreens
{
// Makes a list item of type T from the list's prototype button and returns it as a bare pointer,
// so the caller must hand it to a list or delete it. A height above 0 replaces the prototype's:
// with a 200 by 30 prototype, 48 gives 200 by 48, while 0 keeps 30.
template <class T> T* MakeListItem(CGuiListBox& list, int32_t height)
{
    auto* item = new T;
    CGuiButton* proto = list.GetProtoItem() != nullptr ? list.GetProtoItem()->AsButton() : nullptr;
    // Only a button serves as prototype here; with a label or none, the item is as wide as the
    // list and 25 high, and gets a place but no look.
    CGuiRect rect = proto != nullptr ? proto->GetExtent() : CGuiRect{0, 0, list.GetExtent().width, 25};
    if (height > 0)
        rect.height = height;
    if (proto != nullptr)
        item->Initialize(rect, *proto);
    else
        item->SetExtent(rect);
    return item;
}
// The template's body lives in this source file, so other files can link only to the types
// instantiated here. A new item type needs its own line.
template CGuiButton* MakeListItem<CGuiButton>(CGuiListBox&, int32_t);
template CGuiIconTextLabel* MakeListItem<CGuiIconTextLabel>(CGuiListBox&, int32_t);
} // namespace stylescreens

namespace stylescreens
{
namespace
{
// Null until an opener is registered, and until then OpenStyleLevelUp does nothing. The
// indirection lets the level-up screen be opened without this code including its header.
StyleLevelUpOpener g_pLevelUpOpener = nullptr;
} // namespace

void SetStyleLevelUpOpener(StyleLevelUpOpener opener)
{
    g_pLevelUpOpener = opener;
}

void OpenStyleLevelUp(CGuiPanelManager& panels, CStyleDescriptor& style)
{
    if (g_pLevelUpOpener != nullptr)
        g_pLevelUpOpener(panels, style);
}
} // namespace stylescreens
