// The panel type numbers by which every subsystem opens, finds and closes a panel.
#pragma once

enum EGuiPanelType : int
{
    kPanelTypeFirst = 1,
    kPanelMainMenu = 2,
    kPanelLoad = 3,
    kPanelSave = 4,
    kPanelCharacterSelect = 5,
    kPanelCharacterModel = 6,
    kPanelConfirmation = 7,
    kPanelOptions = 8,
    kPanelSymbols = 18,
    kPanelJournal = 19,
    kPanelInputPanic = 21,
    kPanelConversationReply = 23,
    kPanelFloatingText = 24,
    kPanelStyles = 27,
    kPanelMiniMap = 30,
    kPanelHenchman = 33,
    kPanelCharRecord = 35,
    kPanelFloatingCombat = 39,
    kPanelInGameTabs = 44,
    kPanelWorldMap = 49,
    kPanelAmuletInventory = 55,
    kPanelAmulet = 59,
    kPanelMiniGameList = 58,
    kPanelPauseBanner = 61,
    kPanelLoadingScreen = 65,
    kPanelAreaTransition = 66,
    kPanelRewards = 67,
    kPanelPlayerStatus = 68,
    kPanelCharacterSummary = 70,
    kPanelDisableRing = 75,
    kPanelHint = 76,
    kPanelFocusBanner = 79,
    kPanelTutorial = 80,
    kPanelStatic = 85,
    kPanelMiniGameSpecialSelect = 87,
    kPanelHenchmen = 83,
    kPanelImprovWeapon = 89,
    kPanelKeyBindings = 91,
    kPanelTextTwoImage = 92,
    kPanelCutSkip = 93,
    kPanelModelView = 95,
    kPanelCustomStats = 96,
    kPanelCustomStyle = 97,
    kPanelLegal = 99,
    kPanelHenchMode = 102,
    kPanelHideLoad = 103,
    kPanelHelpBar = 106,
    kPanelMaster = 108,
    // Never a real panel: GetPanel always answers null for it.
    kPanelTypeNone = 109,
    kPanelTypeLast = 109,
};

// The types that have an entry in the GUI manager's type table: 1 to 108.
constexpr bool IsPanelTableType(int type)
{
    return type >= kPanelTypeFirst && type < kPanelTypeLast;
}
