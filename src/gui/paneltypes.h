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
    kPanelInputPanic = 21,
    kPanelConversationReply = 23,
    kPanelFloatingText = 24,
    kPanelMiniMap = 30,
    kPanelHenchman = 33,
    kPanelInGameTabs = 44,
    kPanelMiniGameList = 58,
    kPanelPauseBanner = 61,
    kPanelLoadingScreen = 65,
    kPanelPlayerStatus = 68,
    kPanelCharacterSummary = 70,
    kPanelFocusBanner = 79,
    kPanelStatic = 85,
    kPanelMiniGameSpecialSelect = 87,
    kPanelKeyBindings = 91,
    kPanelHideLoad = 103,
    // Never a real panel: GetPanel always answers null for it.
    kPanelTypeNone = 109,
    kPanelTypeLast = 109,
};

// The types that have an entry in the GUI manager's type table: 1 to 108.
constexpr bool IsPanelTableType(int type)
{
    return type >= kPanelTypeFirst && type < kPanelTypeLast;
}
