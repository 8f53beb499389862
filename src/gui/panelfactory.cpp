/*
 * Decides what a panel type number turns into. A constant table gives each type its class name,
 * layout and step flags, and the factory keeps a separate array of maker functions that the
 * screens fill in. CreatePanel asks the table first, then the maker array, and falls back to a
 * plain panel loaded from the table's layout. Makers therefore have to be registered before the
 * first panel of their type is created, or that panel opens as the plain one. Held panels use
 * their own array, indexed by holder slot, and never touch the table.
 */
#include "gui/panelfactory.h"

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/panelareatransition.h"
#include "gui/panelconfirmation.h"
#include "gui/panelconvo.h"
#include "gui/panelfloatingtext.h"
#include "gui/panelinputpanic.h"
#include "gui/panelpaused.h"
#include "gui/panelstatic.h"
#include "gui/panelsymbols.h"

namespace
{
using S = CPanelTypeInfo;
// Short aliases keep each row of the table on one line. They are single bits joined with |, so
// type 2 with M | C | I | W holds 0x80 | 0x04 | 0x10 | 0x40 = 0xD4.
constexpr uint32_t M = S::kModal;
constexpr uint32_t C = S::kShowCursor;
constexpr uint32_t H = S::kHideCursor;
constexpr uint32_t I = S::kGuiInput;
constexpr uint32_t SC = S::kCoversScreen;
constexpr uint32_t W = S::kNoInputWhenInactive;
constexpr uint32_t D = S::kCloseAtDraw;

// CreatePanel answers null for both of these entries; they stay separate so that a caller can tell
// a quiet type from one that deserves an assert.
const CPanelTypeInfo kNothingInfo = {"", "", S::kNothing, 0};
const CPanelTypeInfo kUnhandledInfo = {"", "", S::kUnhandled, 0};

// Pairs an entry with its type number, so the rows may leave gaps and their order does not matter.
struct Row
{
    int32_t type;
    CPanelTypeInfo info;
};

// The panels of the game by type. Types not listed build nothing; the types of kUnhandledTypes have no
// panel at all.
const Row kRows[] = {
    {2, {"CPanelMenu", "maingame", M | C | I | W, 0}},
    {3, {"CPanelLoadGame", "kyv_mainload", I | D, 0}},
    {4, {"CPanelSaveGame", "kyv_save", D, 0}},
    {5, {"CPanelCharSelect", "kyv_char_select2", 0, 0}},
    {7, {"CPanelConfirmation", "kyv_confirmation", M | I, 0}},
    {8, {"CPanelOptions", "kyv_options", I | D, 0}},
    {9, {"CPanelOptAudio", "kyv_opt_audio", M | I, 0}},
    {10, {"CPanelOptBright", "kyv_opt_bright", M | I, 0}},
    {11, {"CPanelOptDiff", "kyv_opt_diff", M | I, 0}},
    {12, {"CPanelOptFeed", "kyv_opt_feed", M | I, 0}},
    {13, {"CPanelOptCont", "kyv_opt_cont", M | I, 0}},
    {18, {"CPanelSymbols", "kyv_symbols", M, 0}},
    {19, {"CGuiJournal", "kyv_journal", D, 26867}},
    {21, {"CPanelInputPanic", "inputpanic", M | I, 0}},
    {22, {"CPanelConvoEntry", "kyv_convoent", 0, 0}},
    {23, {"CPanelConvoReply", "kyv_convorep", M, 0}},
    {24, {"CPanelFloatingText", "floatingtext", 0, 0}},
    {25, {"CPanelCollPlot", "kyv_coll_plot", M | I, 0}},
    {26, {"CPanelStyleInfo", "styleinfo", 0, 0}},
    {27, {"CPanelPcStyles", "kyv_stance", I | D, 45877}},
    {29, {"CPanelAreaMap", "areamap", 0, 0}},
    {30, {"CPanelAreaMiniMap", "areaminimap", 0, 0}},
    {33, {"CPanelCurSelHench", "kyv_curselhench", 0, 0}},
    {35, {"CPanelCharRecord", "kyv_char_record", D, 125344}},
    {36, {"CPanelLevelUp", "kyv_levelup", M | SC | I, 68107}},
    {37, {"CPanelCharProgress", "kyv_char_prog", M, 0}},
    {39, {"CPanelFloatingCombat", "kyv_fltingcombat", 0, 0}},
    {43, {"CPanelPcStyleMap", "kyv_stylemap2", M, 0}},
    {44, {"CPanelInGameTabs", "kyv_ingametabs", M | C | I | D, 0}},
    {47, {"CPanelCollPlot", "kyv_coll_plot", M | I, 0}},
    {48, {"CPanelStore", "kyv_store", M | C | I | SC | D, 0}},
    {49, {"CPanelWorldMap", "kyv_worldmap", D, 107172}},
    {55, {"CPanelAmuletInventory", "kyv_amuletinv", D, 0}},
    {58, {"CPanelMinigame", "kyv_minigames", 0, 0}},
    {59, {"CPanelAmulet", "kyv_amulet3", M, 0}},
    {61, {"CPanelPaused", "paused", M, 0}},
    {63, {"CPanelStyleSwitchBanner", "styleswitchbig", M | I, 0}},
    {64, {"CPanelPlayerDeath", "kyv_playerdeath", M | C | SC | I, 0}},
    {65, {"CPanelLoadingScreen", "loadprogress", M | H | I, 0}},
    {66, {"CPanelAreaTransition", "areatrans", 0, 0}},
    {67, {"CPanelRewards", "rewards", M | I, 0}},
    {68, {"CPanelPlayerStatus", "playerstatus", 0, 0}},
    {69, {"CPanelRingScrolling", "ringscrolling", 0, 0}},
    {70, {"CPanelCharSummary", "kyv_char_sum", M | I | W, 0}},
    {71, {"CPanelFocusTime", "focustime", 0, 0}},
    {72, {"CPanelStartScene", "startscene", 0, 0}},
    {75, {"CPanelDisableRing", "disablering", 0, 0}},
    {76, {"CPanelHint", "hint", 0, 0}},
    {79, {"CPanelFocusMode", "e3focusmode", 0, 107590}},
    {80, {"CPanelTutorial", "tutorial", M | I, 0}},
    {81, {"CPanelStyleQuick", "kyv_stylequick", M | I, 0}},
    {82, {"CPanelStyleMapPick", "stylemap", M, 0}},
    {83, {"CPanelHenchmen", "kyv_henchmen", D, 0}},
    {84, {"CPanelSelectArea", "selectarea", M, 0}},
    {85, {"CPanelStatic", "staticpanel", 0, 0}},
    {87, {"CPanelMGSpecialSelect", "kyv_mgspsel", I, 0}},
    {88, {"CPanelStyleFlash", "styleflash", 0, 0}},
    {89, {"CPanelImprovWeapon", "improv_weap", 0, 0}},
    {90, {"CPanelMGSpecials", "kyv_mgspecials", 0, 0}},
    {91, {"CPanelKbmsConfig", "kyv_kbms_cfg", M, 0}},
    {92, {"CPanelTextTwoImage", "kyv_texttwoimage", 0, 0}},
    {93, {"CPanelCutSkip", "cut_skip", 0, 0}},
    {94, {"CPanelFocusStat", "focusstat", M, 0}},
    {95, {"CPanelModelView", "kyv_modelview", 0, 0}},
    {96, {"CPanelCustomStats", "kyv_customstats", M, 0}},
    {97, {"CPanelCustomStyle", "kyv_char_style", M, 0}},
    {98, {"CPanelConvStats", "kyv_convstats", M, 0}},
    {99, {"CPanelLegal", "esrb", M, 0}},
    {100, {"CPanelMapLegend", "kyv_maplegend", M, 0}},
    {101, {"CPanelFreeTargetMode", "FreeTargetMode", 0, 0}},
    {102, {"CPanelHenchMode", "henchmode", M, 0}},
    {103, {"CPanelHideLoad", "hideload", M | D, 0}},
    {104, {"CPanelMGDeath", "kyv_mgdeath", M, 0}},
    {105, {"CPanelCustomVideo", "kyv_opt_video", M | I, 0}},
    {106, {"CPanelHelpBar", "kyv_help_bar", 0, 0}},
    {107, {"CPanelContConfig", "kyv_cont_cfg", M, 0}},
    {108, {"CPanelMaster", "kyv_master", M, 0}},
};

// None of these types has a row above. A type in neither list, such as 6, 14 or 31, keeps the
// "nothing" entry.
const int32_t kUnhandledTypes[] = {15, 16, 17, 20, 28, 32, 34, 38, 40, 41, 42,
                                   45, 46, 50, 51, 52, 53, 54, 60, 62, 73};

// Turns the sparse rows into an array indexed by type. It stores pointers to the constants above,
// which live as long as the program, so references handed out from it stay valid.
struct Table
{
    // One element more than the last type, so a type is its own index; slot 0 is filled too, but
    // the lookup refuses type 0.
    const CPanelTypeInfo* entries[kPanelTypeLast + 1] = {};
    Table()
    {
        // Every slot gets an entry before the lists are applied, so the lookup can dereference any
        // of them without a null check.
        for (const CPanelTypeInfo*& entry : entries)
            entry = &kNothingInfo;
        for (int32_t type : kUnhandledTypes)
            entries[type] = &kUnhandledInfo;
        // Rows are written last, so a type given a row while still listed as unhandled would take
        // the row.
        for (const Row& row : kRows)
            entries[row.type] = &row.info;
    }
};
} // namespace

const CPanelTypeInfo& GetPanelTypeInfo(int32_t type)
{
    // Built on the first call and shared by all later ones.
    static const Table table;
    return type >= 1 && type <= kPanelTypeLast ? *table.entries[type] : kNothingInfo;
}

bool CPanelFactory::RegisterMaker(int32_t type, PanelMaker maker)
{
    // The range test has to come first because the type indexes m_apMakers just below.
    if (!IsPanelTableType(type) || !maker)
    {
        QOR_ASSERT("CPanelFactory::RegisterMaker(): Invalid panel type or maker");
        return false;
    }
    // The first maker stays in place; a second claim does not replace it.
    if (m_apMakers[type])
    {
        QOR_ASSERT("CPanelFactory::RegisterMaker(): Panel type registered twice");
        return false;
    }
    m_apMakers[type] = maker;
    return true;
}

bool CPanelFactory::HasMaker(int32_t type) const
{
    return IsPanelTableType(type) && m_apMakers[type];
}

// Looser than RegisterMaker: slots run from 0 to 15, a later maker silently replaces the earlier
// one, and a null maker is accepted and empties the slot.
bool CPanelFactory::RegisterHeldMaker(int32_t holder, HeldPanelMaker maker)
{
    if (holder < 0 || holder >= kMaxHeldMakers)
        return false;
    m_apHeldMakers[holder] = maker;
    return true;
}

CGuiPanel* CPanelFactory::CreateHeldPanel(CGuiManager* manager, int32_t holder, intptr_t argument)
{
    if (holder < 0 || holder >= kMaxHeldMakers || m_apHeldMakers[holder] == nullptr)
        return nullptr;
    return m_apHeldMakers[holder](manager, argument);
}

// The caller receives a newly allocated panel, or null when the type builds nothing. `flag`
// reaches only a registered maker; the plain panel ignores it.
CGuiPanel* CPanelFactory::CreatePanel(CGuiManager* manager, int32_t type, int32_t flag)
{
    const CPanelTypeInfo& info = GetPanelTypeInfo(type);
    // The table outranks the makers: a maker registered for a type without a row, such as 14, is
    // never run. The range test also guards the array accesses below.
    if (!IsPanelTableType(type) || (info.steps & (CPanelTypeInfo::kNothing | CPanelTypeInfo::kUnhandled)))
        return nullptr;
    if (PanelMaker maker = m_apMakers[type])
        return maker(manager, flag);
    // A screen whose class comes later opens as a plain panel of its layout.
    if (!m_abLogged[type])
    {
        // Set per type, not per class, so types 25 and 47 are each logged once although they share
        // a class name and layout.
        m_abLogged[type] = true;
        D3DLogPrintf("Panel %d (%s) opens as a plain panel of its layout \"%s\"\n", type, info.className,
                     info.layout);
    }
    auto* panel = new CGuiPanel(manager);
    // Nothing is loaded between the two calls, so no control is bound to a member, unlike in a
    // panel class that calls LoadControl there.
    panel->StartLoadFromLayout(info.layout);
    panel->EndLoadFromLayout();
    return panel;
}

CPanelFactory& GetPanelFactory()
{
    // Constructed on the first call, so code that registers makers during start-up finds it ready
    // whatever the order.
    static CPanelFactory factory;
    return factory;
}

// Meant to run once per factory, since a second run would assert on each type and change nothing.
// MakePanel drops the flag, so these classes need a constructor that takes just the manager.
void RegisterGuiPanels(CPanelFactory& factory)
{
    factory.RegisterMaker(kPanelConfirmation, MakePanel<CPanelConfirmation>);
    factory.RegisterMaker(kConvoEntryPanelType, MakePanel<CPanelConvoEntry>);
    factory.RegisterMaker(kConvoReplyPanelType, MakePanel<CPanelConvoReply>);
    factory.RegisterMaker(kPanelFloatingText, MakePanel<CPanelFloatingText>);
    factory.RegisterMaker(kPanelStatic, MakePanel<CPanelStatic>);
    factory.RegisterMaker(kPanelSymbols, MakePanel<CPanelSymbols>);
    factory.RegisterMaker(kPanelPauseBanner, MakePanel<CPanelPaused>);
    factory.RegisterMaker(kPanelInputPanic, MakePanel<CPanelInputPanic>);
    factory.RegisterMaker(kPanelAreaTransition, MakePanel<CPanelAreaTransition>);
}
