#include "screens/panelingametabs.h"

const CInGameTab g_aInGameTabs[9] = {
    {"LabelTab1", "UI_TAB_CHA", "UI_TAB_CHA2", 35, 4922},
    {"LabelTab3", "UI_TAB_STY", "UI_TAB_STY2", 27, 5662},
    {"LabelTab4", "UI_TAB_ITE", "UI_TAB_ITE2", 83, 5661},
    {"LabelTab5", "UI_TAB_AMU", "UI_TAB_AMU2", 55, 7948},
    {"LabelTab6", "UI_TAB_JOU", "UI_TAB_JOU2", 19, 192},
    {"LabelTab7", "UI_TAB_MAP", "UI_TAB_MAP2", 49, 6604},
    {"LabelTab8", "UI_TAB_LOA", "UI_TAB_LOA2", 3, 112},
    {"LabelTab9", "UI_TAB_SAV", "UI_TAB_SAV2", 4, 128},
    {"LabelTab10", "UI_TAB_OPT", "UI_TAB_OPT2", 8, 116},
};
